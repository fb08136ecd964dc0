/*
 * Checks the web date helpers. parse_timestamp turns feed, HTTP and ISO 8601 style strings into
 * UTC seconds, or nullopt when it cannot. future_dates picks explicit calendar dates that fall
 * after a given day out of prose, each with the sentence it came from.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/dates.hpp"

namespace quorvane::local_service::web {
namespace {

using namespace std::chrono;

// Each offset is folded into UTC: +0200 at 10:00 gives 08:00, EST gives 15:00 and -0530 gives
// 15:30. The .123 fraction disappears because the expected type holds whole seconds. Impossible
// days, hour 25, slash dates, plain words, empty text and an unknown month name all give nullopt.
TEST(ParseTimestamp, ReadsFeedAndPageFormats) {
    const auto day = sys_days{2027y / March / 3};
    const struct {
        const char* text;
        std::optional<sys_seconds> time;
    } cases[] = {
        {"Wed, 03 Mar 2027 10:00:00 GMT", day + 10h},
        {"3 Mar 2027 10:00 +0200", day + 8h},
        {"Wed, 3 March 2027 10:00:00 EST", day + 15h},
        {"2027-03-03", day},
        {"2027-03-03T10:00:00Z", day + 10h},
        {"2027-03-03T10:00:00.123+01:00", day + 9h},
        {"2027-03-03T10:00:00-0530", day + 15h + 30min},
        {"2027-03-03 10:00:00", day + 10h},
        {"  2027-03-03T10:00Z ", day + 10h},
        {"2027-02-30", std::nullopt},
        {"2027-03-03T25:00:00Z", std::nullopt},
        {"03/03/2027", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"Wed, 03 Foo 2027 10:00:00 GMT", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_timestamp(c.text), c.time) << c.text;
}

TEST(FutureDates, FindsExplicitDatesAfterToday) {
    const auto today = 2027y / January / 10;
    const auto dates = future_dates(
        "The summit opens on 3 March 2027 in Geneva. It was planned on 5 January 2027. "
        "Talks resume March 4th, 2027, officials said. The report is due 2027-04-01.\n\n"
        "A vote follows on 20 Jan. 2027 and on February 30, 2027 nothing happens. "
        "Budget talks in Sept 2027 and on 2027-13-01 are not dates; 2027-05-011 neither.",
        today);
    // Only four candidates survive. 5 January is before today, February 30 and month 13 do not
    // exist, Sept 2027 has no day and 2027-05-011 has a stray digit.
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_EQ(dates[0].date, 2027y / March / 3);
    EXPECT_EQ(dates[0].sentence, "The summit opens on 3 March 2027 in Geneva.");
    EXPECT_EQ(dates[1].date, 2027y / March / 4);
    EXPECT_EQ(dates[1].sentence, "Talks resume March 4th, 2027, officials said.");
    EXPECT_EQ(dates[2].date, 2027y / April / 1);
    // Results keep text order rather than date order, so 20 January comes last even though it is
    // the earliest.
    EXPECT_EQ(dates[3].date, 2027y / January / 20);
    // A date equal to today does not count as future.
    EXPECT_TRUE(future_dates("On 10 January 2027 it happened.", today).empty());
}

TEST(FutureDates, LongInputIsScannedWithoutRecursion) {
    // 4 << 20 is 4,194,304 letters with no date in them, and the one date at the very end must
    // still be found.
    std::string text(4 << 20, 'a');
    text += " on 3 March 2028.";
    const auto dates = future_dates(text, 2027y / January / 1);
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].date, 2028y / March / 3);
}

}  // namespace
}  // namespace quorvane::local_service::web

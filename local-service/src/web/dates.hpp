// Dates in outside text: timestamps of feeds and pages, and the explicit future dates that an
// article mentions. Hand-written scanners, linear in the input (no std::regex: it recurses per
// character and overflows the stack on long input).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::local_service::web {

// RFC 822/1123 ("Tue, 03 Mar 2027 10:00:00 GMT") or ISO 8601 / RFC 3339 ("2027-03-03",
// "2027-03-03T10:00:00+01:00", "2027-03-03 10:00:00"); a time without zone is taken as UTC.
std::optional<std::chrono::sys_seconds> parse_timestamp(std::string_view text);

struct DatedSentence {
    std::chrono::year_month_day date;
    std::string sentence;
};

// Every explicit date after `today` ("3 March 2027", "March 3, 2027", "2027-03-03") with the
// sentence it stands in, in text order.
std::vector<DatedSentence> future_dates(std::string_view text, std::chrono::year_month_day today);

}  // namespace quorvane::local_service::web

/*
 * Converts Unix seconds to local calendar parts with localtime_r, then builds day boundaries, date
 * keys and short labels from those parts. start_of_day uses mktime to turn the adjusted parts back
 * into seconds.
 */
#include "clock.hpp"

#include <chrono>
#include <ctime>

namespace quorvane::local_service {
namespace {

std::tm local(UnixSeconds at) {
    const auto time = static_cast<std::time_t>(at);
    std::tm parts{};
    localtime_r(&time, &parts);
    return parts;
}

// Pads to two digits by adding 100 and dropping the leading "1": 7 gives "107", then "07". This
// holds for 0 to 99.
std::string two_digits(int value) { return std::to_string(100 + value).substr(1); }

}  // namespace

UnixSeconds now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

UnixSeconds start_of_day(UnixSeconds at) {
    auto parts = local(at);
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    // -1 makes mktime work out whether daylight saving applies at midnight, instead of reusing the
    // flag from `at`.
    parts.tm_isdst = -1;
    return static_cast<UnixSeconds>(std::mktime(&parts));
}

std::string date_key(UnixSeconds at) {
    const auto parts = local(at);
    return std::to_string(parts.tm_year + 1900) + "-" + two_digits(parts.tm_mon + 1) + "-" +
           two_digits(parts.tm_mday);
}

std::string time_label(UnixSeconds at, UnixSeconds today) {
    static constexpr const char* k_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto parts = local(at);
    // Any time from today's midnight on shows hours and minutes; any earlier time shows the month
    // and the day.
    if (at >= today) return two_digits(parts.tm_hour) + ":" + two_digits(parts.tm_min);
    return std::string(k_months[parts.tm_mon]) + " " + std::to_string(parts.tm_mday);
}

std::string ago_label(std::int64_t at, UnixSeconds now) {
    if (at <= 0) return "Never";
    // A time after `now` counts as zero seconds, so it reads "Just now". For example, 7300 seconds
    // gives 7300/3600 = 2, which reads "2 h ago".
    const auto seconds = now > at ? now - at : 0;
    if (seconds < 60) return "Just now";
    if (seconds < 3600) return std::to_string(seconds / 60) + " min ago";
    if (seconds < 86400) return std::to_string(seconds / 3600) + " h ago";
    return std::to_string(seconds / 86400) + " d ago";
}

}  // namespace quorvane::local_service

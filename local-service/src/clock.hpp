// Wall-clock helpers: the short labels that the service formats for the views, in local time.
#pragma once

#include <cstdint>
#include <string>

namespace quorvane::local_service {

using UnixSeconds = std::int64_t;

UnixSeconds now_seconds();

// Local midnight of the day that contains `at`.
UnixSeconds start_of_day(UnixSeconds at);

// "YYYY-MM-DD" of the local day that contains `at`.
std::string date_key(UnixSeconds at);

// A feed item's time: "14:05" from `today` (the local midnight that starts the current day) on,
// "Dec 14" before.
std::string time_label(UnixSeconds at, UnixSeconds today);

// "Just now", "5 min ago", "3 h ago", "2 d ago", or "Never" when there was no scan.
std::string ago_label(std::int64_t at, UnixSeconds now);

}  // namespace quorvane::local_service

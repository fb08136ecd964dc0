// What every request of one update client is sent with.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::update {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RequestSettings {
    Headers headers;
    std::optional<std::chrono::seconds> timeout;
    std::optional<std::string> proxy;
    // A transfer that receives nothing for this long is aborted.
    std::chrono::seconds idle_timeout{60};
    // A transfer that receives less than this in any window of this length is aborted too, so
    // that a server cannot hold it open with a trickle (about 1 kB/s over a minute).
    std::chrono::milliseconds rate_window{60'000};
    std::uint64_t min_bytes_per_window = 60'000;
    // Test builds only: trust these certificates instead of the system's.
    std::optional<std::filesystem::path> tls_ca_file;
};

}  // namespace quorvane::update

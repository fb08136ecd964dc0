// The operating system and processor names this build reports to the release server.
#pragma once

#include <optional>
#include <string_view>

namespace quorvane::update {

constexpr std::optional<std::string_view> build_os_name() {
#if defined(__linux__)
    return "linux";
#elif defined(__APPLE__)
    return "darwin";
#elif defined(_WIN32)
    return "windows";
#else
    return std::nullopt;
#endif
}

constexpr std::optional<std::string_view> build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#else
    return std::nullopt;
#endif
}

}  // namespace quorvane::update

// The deployment settings fixed when the program is built (see cmake/Settings.cmake). Each
// executable defines `k_build_settings` once, from its compile definitions.
#pragma once

#include <string_view>

namespace quorvane::shell {

struct BuildSettings {
    std::string_view version;
    std::string_view service_url;
    std::string_view update_endpoint;
    std::string_view update_pubkey;
    bool update_allow_insecure;
    bool automation;
};

extern const BuildSettings k_build_settings;

}  // namespace quorvane::shell

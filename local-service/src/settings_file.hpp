// The settings file: the command line's long options, set once. Its values become arguments
// that go before the command line's own, so that an option given on the command line wins.
//
//   # $XDG_CONFIG_HOME/quorvane-local-service/settings.ini (else ~/.config/…)
//   [service]
//   agent=web
//   search-url=https://news.example/search?format=rss&q={query};https://other.example/feed?q={query}
//   model-url=http://localhost:8080/v1
//
// Keys are the long options without their dashes; an option that may be given more than once
// takes a list separated by ';' (a ';' inside a value is written '\;'); an option without a
// value takes true or false.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "error.hpp"

namespace quorvane::local_service {

struct SettingKinds {
    std::function<bool(const std::string& name)> is_flag;  // takes no value on the command line
    std::function<bool(const std::string& name)> is_list;  // may be given more than once
};

// $XDG_CONFIG_HOME/quorvane-local-service/settings.ini, else under ~/.config; empty when
// neither variable is usable.
std::filesystem::path default_settings_file(const std::function<const char*(const char*)>& env);

// The file's settings as arguments ("--name", "value", …); a file that does not exist has none.
Result<std::vector<std::string>> read_settings_file(const std::filesystem::path& file,
                                                    const SettingKinds& kinds);

}  // namespace quorvane::local_service

// The scripts the shell injects at the start of every page, compiled in from bridge/scripts/.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::shell::page_scripts {

// The bridge's end in the pages' own world: the presence flag and `shellBridge`.
extern const std::string_view k_bootstrap;

// The bridge's end in its own script world, which alone reaches the native channel, with this
// run's token filled in.
std::string channel(std::string_view token);

extern const std::string_view k_link_interceptor;
extern const std::string_view k_dialog_shim;

}  // namespace quorvane::shell::page_scripts

// The scripts the shell injects at the start of every page, compiled in from bridge/scripts/.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::shell::page_scripts {

// The bootstrap with this run's bridge token filled in.
std::string bootstrap(std::string_view token);

extern const std::string_view k_link_interceptor;
extern const std::string_view k_dialog_shim;

}  // namespace quorvane::shell::page_scripts

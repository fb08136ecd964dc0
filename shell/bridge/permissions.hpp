// What pages may ask of the shell. Deny by default: an operation runs only when it exists,
// the asking page is of the embedded origin, and its window's permission set names it.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace quorvane::shell {

struct PermissionTables {
    std::set<std::string, std::less<>> main_window;  // MainWindowPermissions
};

PermissionTables default_permission_tables();

}  // namespace quorvane::shell

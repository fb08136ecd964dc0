#include "permissions.hpp"

namespace quorvane::shell {

PermissionTables default_permission_tables() {
    return PermissionTables{
        .main_window =
            {
                // URL opener, deep links, events, dialogs
                "openExternalUrl",
                "revealInFileManager",
                "currentDeepLinks",
                "subscribe",
                "unsubscribe",
                "emitEvent",
                "showMessageDialog",
                "showConfirmDialog",
                // read-only queries of the application and its windows
                "appName",
                "appVersion",
                "appIdentifier",
                "appBundleType",
                "shellVersion",
                "windowTitle",
                "windowInnerSize",
                "windowScaleFactor",
                "windowTheme",
                "windowIsMaximized",
                "windowIsFocused",
                "windowList",
                "monitorList",
                // the title bar's maximize toggle and the developer tools
                "windowToggleMaximize",
                "webviewToggleDevtools",
                // tray operations belong to the default set, but no tray exists here
                "trayNew",
                "traySetIcon",
                "trayRemove",
            },
    };
}

}  // namespace quorvane::shell

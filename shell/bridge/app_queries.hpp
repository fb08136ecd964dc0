// Read-only facts about the application and the asking window, for pages that want them.
#pragma once

#include "app/app_context.hpp"
#include "bridge.hpp"

namespace quorvane::shell {

void add_app_queries(Bridge& bridge, const AppContext& context);

}  // namespace quorvane::shell

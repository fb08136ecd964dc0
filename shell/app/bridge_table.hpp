// Every command pages may send to the shell, in one table.
#pragma once

#include <gtk/gtk.h>

#include "api_forwarder.hpp"
#include "app_context.hpp"
#include "deep_links.hpp"
#include "event_bus.hpp"
#include "operation.hpp"

namespace quorvane::shell {

// What the commands act on; all of it outlives the bridge. `app` may be null where no command
// runs (a test that reads the table).
struct BridgeTargets {
    const AppContext& context;
    GtkApplication* app;
    EventBus& events;
    DeepLinks& deep_links;
    ApiForwarder& forwarder;
};

BridgeTable bridge_table(const BridgeTargets& targets);

}  // namespace quorvane::shell

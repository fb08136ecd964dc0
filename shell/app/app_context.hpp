// The read-only record the application is built from: configuration, embedded files and
// product facts. Built once before the event loop starts, on a thread of its own.
#pragma once

#include <quorvane/update/version.hpp>
#include <string>
#include <tl/expected.hpp>

#include "app_config.hpp"
#include "asset_store.hpp"
#include "startup_error.hpp"

namespace quorvane::shell {

struct ProductInfo {
    std::string name;
    update::Version version;
    std::string authors;
    std::string description;
    std::string internal_name;
};

struct AppContext {
    AppConfig config;
    assets::AssetStore assets;
    ProductInfo product;
};

tl::expected<AppContext, StartupError> build_app_context(const BuildSettings& settings,
                                                         assets::AssetTable asset_table);

// Runs `build_app_context` on a thread with an 8 MiB stack while the caller waits.
tl::expected<AppContext, StartupError> build_app_context_on_thread(const BuildSettings& settings,
                                                                   assets::AssetTable asset_table);

}  // namespace quorvane::shell

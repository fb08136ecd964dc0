// The private "app" scheme: the embedded origin app://localhost. Files come from the asset
// store; "/api/..." goes to the service.
#pragma once

#include <webkit/webkit.h>

#include "api_forwarder.hpp"
#include "asset_store.hpp"

namespace quorvane::shell {

class AppScheme {
public:
    AppScheme(const assets::AssetStore& store, ApiForwarder& forwarder)
        : m_store(store), m_forwarder(forwarder) {}

    // Registers the scheme on `context` as secure and CORS-enabled, like an https origin.
    void register_on(WebKitWebContext* context);

private:
    void handle(WebKitURISchemeRequest* request);

    const assets::AssetStore& m_store;
    ApiForwarder& m_forwarder;
};

}  // namespace quorvane::shell

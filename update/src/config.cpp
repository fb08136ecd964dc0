// Reads the updater section of the compiled-in configuration.
#include <glib.h>

#include "glib_helpers.hpp"
#include "quorvane/update/update_client.hpp"

namespace quorvane::update {
namespace {

// The option is read under both of its spellings; a true value under either permits it.
bool insecure_allowed(const nlohmann::json& section) {
    for (const char* key :
         {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
        auto it = section.find(key);
        if (it != section.end() && it->is_boolean() && it->get<bool>()) return true;
    }
    return false;
}

}  // namespace

tl::expected<UpdaterConfig, UpdateError> UpdaterConfig::from_json(const nlohmann::json& section) {
    auto invalid = [](std::string text) {
        return tl::unexpected(UpdateError{UpdateError::Kind::InvalidConfig, std::move(text)});
    };
    if (!section.is_object()) return invalid("the updater configuration must be an object");
    UpdaterConfig config;
    config.insecure_transport = insecure_allowed(section);

    if (auto it = section.find("pubkey"); it != section.end()) {
        if (!it->is_string()) return invalid("the updater `pubkey` must be a string");
        config.pubkey = it->get<std::string>();
    }
    auto endpoints = section.find("endpoints");
    if (endpoints == section.end() || endpoints->is_null()) return config;
    if (!endpoints->is_array()) return invalid("the updater `endpoints` must be a list of URLs");
    for (const auto& endpoint : *endpoints) {
        if (!endpoint.is_string()) return invalid("the updater `endpoints` must be a list of URLs");
        auto text = endpoint.get<std::string>();
        GError* raw = nullptr;
        g_autofree char* scheme = nullptr;
        if (!g_uri_split(text.c_str(), G_URI_FLAGS_ENCODED, &scheme, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, &raw))
            return tl::unexpected(
                UpdateError{UpdateError::Kind::BadUrl, glib::take_error_text(raw)});
        if (!config.insecure_transport && (!scheme || std::string_view(scheme) != "https"))
            return tl::unexpected(UpdateError::insecure_endpoint());
        config.endpoints.push_back(std::move(text));
    }
    return config;
}

}  // namespace quorvane::update

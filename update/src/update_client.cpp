// Builds the client from the configuration and asks the endpoints for a newer version.
#include "quorvane/update/update_client.hpp"

#include <glib.h>

#include "http.hpp"
#include "platform.hpp"
#include "quorvane/update/install_tree.hpp"
#include "quorvane/update/url_variables.hpp"

namespace quorvane::update {

// When the directory path contains `Contents/MacOS`, the install path is two levels up. For
// example, `A.app/Contents/MacOS/a` gives `A.app`. Otherwise it is the executable's own directory.
tl::expected<std::filesystem::path, UpdateError> install_path_for(
    const std::filesystem::path& executable) {
    auto dir = executable.parent_path();
    // A bare file name has an empty parent, so there is no directory to install into.
    if (dir.empty()) return tl::unexpected(UpdateError::no_install_path());
    if (dir.string().find("Contents/MacOS") == std::string::npos) return dir;
    auto bundle = dir.parent_path().parent_path();
    if (bundle.empty()) return tl::unexpected(UpdateError::no_install_path());
    return bundle;
}

tl::expected<UpdateClient, UpdateError> UpdateClient::from_config(
    std::shared_ptr<const AppHandle> app) {
    auto config = UpdaterConfig::from_json(app->updater_config());
    if (!config) return tl::unexpected(config.error());
    // Endpoints are checked before the version, executable and platform, so an empty list is
    // reported first.
    if (config->endpoints.empty()) return tl::unexpected(UpdateError::no_endpoints());

    auto version = Version::parse(app->current_version());
    if (!version)
        return tl::unexpected(UpdateError{UpdateError::Kind::InvalidConfig,
                                          "invalid current version: " + version.error()});
    auto executable = app->executable_path();
    if (!executable) return tl::unexpected(UpdateError::io(executable.error()));
    auto install_path = install_path_for(*executable);
    if (!install_path) return tl::unexpected(install_path.error());

    constexpr auto os_name = build_os_name();
    constexpr auto arch = build_arch();
    // The architecture is checked before the operating system, so a build supporting neither
    // reports the architecture error.
    if (!arch) return tl::unexpected(UpdateError::unsupported_arch());
    if (!os_name) return tl::unexpected(UpdateError::unsupported_os());

    UpdateClient client;
    client.m_endpoints = std::move(config->endpoints);
    client.m_public_key = std::move(config->pubkey);
    client.m_current_version = std::move(*version);
    client.m_os_name = *os_name;
    client.m_arch = *arch;
    // The key has the form os-arch, for example `linux-x86_64`. It selects the entry in a
    // manifest's `platforms` object.
    client.m_platform_key = client.m_os_name + "-" + client.m_arch;
    client.m_install_path = std::move(*install_path);
    client.m_request.tls_ca_file = app->test_hooks().tls_ca_file;
    // `app` is moved only now because the lines above still read through it.
    client.m_app = std::move(app);
    return client;
}

tl::expected<std::optional<AvailableUpdate>, UpdateError> UpdateClient::check_for_update() const {
    std::optional<UpdateError> last_error;
    std::optional<std::pair<ReleaseManifest, nlohmann::json>> found;

    // Endpoints are tried in order, and the first one whose answer parses as a manifest is used.
    for (const auto& endpoint : m_endpoints) {
        auto url = substitute_url_variables(endpoint, m_current_version, m_os_name, m_arch);
        // A bad URL or a client that cannot be built ends the check; a failed request only
        // moves on to the next endpoint.
        auto response = prepare_get(m_request, url, "application/json");
        if (!response) return tl::unexpected(response.error());
        if (auto sent = response->send(); !sent) {
            // The send error is kept, so that it is what gets reported if no later endpoint yields
            // a manifest.
            last_error = sent.error();
            continue;
        }
        // A 204 answer means there is no update. It ends the check at once without trying further
        // endpoints.
        if (response->status == 204) return std::nullopt;
        // A non-2xx status moves on without recording an error. If every endpoint answers this
        // way, the result is the no-release error at 736.
        if (response->status < 200 || response->status > 299) continue;

        auto body = response->read_all(k_max_manifest_bytes);
        if (!body) return tl::unexpected(body.error());
        // Parsing with exceptions turned off returns a discarded value on bad input, which the
        // next line turns into an error.
        auto json = nlohmann::json::parse(*body, nullptr, false);
        if (json.is_discarded())
            return tl::unexpected(UpdateError{
                UpdateError::Kind::Transport,
                "error decoding response body for url (" + url + "): expected a JSON value"});
        auto manifest = parse_manifest(json);
        if (!manifest) {
            last_error = manifest.error();
            continue;
        }
        // Any earlier endpoint's error is cleared once a manifest is found.
        last_error.reset();
        found.emplace(std::move(*manifest), std::move(json));
        break;
    }

    if (!found) return tl::unexpected(last_error.value_or(UpdateError::no_release()));
    auto& [manifest, raw] = *found;
    // Only a strictly newer version counts as an update. An equal or older manifest version gives
    // no update.
    if (!(manifest.version > m_current_version)) return std::nullopt;

    // dpkg owns a tree that a .deb installed: only a .deb may update it, never the tree's
    // package behind dpkg's back.
    const bool via_package_manager = installed_by_package_manager(m_install_path);
    // A tree installed from a .deb asks for the entry with `-deb` added to its key, for example
    // `linux-x86_64-deb`.
    const std::string key = via_package_manager ? m_platform_key + "-deb" : m_platform_key;
    // A flat manifest cannot serve a .deb install. Here a missing entry is logged and reported as
    // no update, not as an error.
    if (via_package_manager && (!manifest.platforms || !manifest.platforms->contains(key))) {
        g_message(
            "update: %s is offered without a `%s` package, which this .deb installation "
            "needs; no update",
            manifest.version.to_string().c_str(), key.c_str());
        return std::nullopt;
    }
    // For a tree not installed from a .deb, a missing entry in `platforms` is an error. A flat
    // manifest returns its single package.
    auto package = manifest.package_for(key);
    if (!package) return tl::unexpected(package.error());
    return AvailableUpdate{
        .current_version = m_current_version.to_string(),
        .version = manifest.version.to_string(),
        .date = manifest.pub_date,
        .notes = manifest.notes,
        .raw_manifest = std::move(raw),
        .package_url = std::move(package->url),
        .signature = std::move(package->signature),
        .public_key = m_public_key,
        .request = m_request,
        .install_path = m_install_path,
        .via_package_manager = via_package_manager,
        .app = m_app,
    };
}

}  // namespace quorvane::update

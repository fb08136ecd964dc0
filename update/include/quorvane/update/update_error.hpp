// The failures of the self-update, each with the text the user sees after a dialog's prefix.
#pragma once

#include <string>
#include <utility>

namespace quorvane::update {

struct UpdateError {
    enum class Kind {
        InsecureEndpoint,
        InvalidConfig,
        NoEndpoints,
        UnsupportedArch,
        UnsupportedOs,
        NoInstallPath,
        Io,
        BadUrl,
        Transport,
        UnreadableManifest,
        NoRelease,
        PlatformMissing,
        DownloadRefused,
        Base64,
        SignatureText,
        Minisign,
        InstallInProgress,
    };

    Kind kind;
    std::string text;

    UpdateError(Kind k, std::string t) : kind(k), text(std::move(t)) {}

    const std::string& display_text() const { return text; }
    bool operator==(const UpdateError&) const = default;

    static UpdateError no_endpoints() {
        return {Kind::NoEndpoints, "Updater does not have any endpoints set."};
    }
    static UpdateError insecure_endpoint() {
        return {Kind::InsecureEndpoint,
                "The configured updater endpoint must use a secure protocol like `https`."};
    }
    static UpdateError unsupported_arch() {
        return {Kind::UnsupportedArch,
                "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or "
                "`aarch64`."};
    }
    static UpdateError unsupported_os() {
        return {Kind::UnsupportedOs,
                "Unsupported OS, expected one of `linux`, `darwin` or `windows`."};
    }
    static UpdateError no_install_path() {
        return {Kind::NoInstallPath, "Failed to determine updater package extract path."};
    }
    static UpdateError no_release() {
        return {Kind::NoRelease, "Could not fetch a valid release JSON from the remote"};
    }
    static UpdateError platform_missing(const std::string& key) {
        return {Kind::PlatformMissing,
                "the platform `" + key + "` was not found on the response `platforms` object"};
    }
    static UpdateError download_refused(unsigned status, const std::string& reason) {
        return {Kind::DownloadRefused, "`Download request failed with status: " +
                                           std::to_string(status) + " " + reason + "`"};
    }
    static UpdateError minisign(std::string text) { return {Kind::Minisign, std::move(text)}; }
    static UpdateError io(std::string text) { return {Kind::Io, std::move(text)}; }
    static UpdateError move_failed() { return {Kind::Io, "Failed to move the new app into place"}; }
    static UpdateError update_running() {
        return {Kind::InstallInProgress, "Another update of Quorvane is running."};
    }
    static UpdateError install_in_progress() {
        return {Kind::InstallInProgress, "An update is already being installed."};
    }
};

}  // namespace quorvane::update

// The Update manifest a release server answers with, read into a checked record.
#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tl/expected.hpp>

#include "quorvane/update/update_error.hpp"
#include "quorvane/update/version.hpp"

namespace quorvane::update {

struct PackageRef {
    std::string url;
    std::string signature;
};

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

struct ReleaseManifest {
    Version version;
    std::optional<std::string> notes;
    std::optional<Timestamp> pub_date;
    // Platform form: one entry per platform key. Flat form: empty, `flat` holds the package.
    std::optional<std::map<std::string, PackageRef>> platforms;
    std::optional<PackageRef> flat;

    // The package for `platform_key`, or the platform-missing error.
    tl::expected<PackageRef, UpdateError> package_for(const std::string& platform_key) const;
};

// Reads a parsed JSON body; failures are UnreadableManifest errors.
tl::expected<ReleaseManifest, UpdateError> parse_manifest(const nlohmann::json& body);

// RFC 3339 date-time; the error is the reason.
tl::expected<Timestamp, std::string> parse_rfc3339(const std::string& text);

}  // namespace quorvane::update

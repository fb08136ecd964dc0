// Reads the Update manifest. Anything the server sends is checked here, so later steps only
// see a well-formed record.
#include "quorvane/update/manifest.hpp"

#include <glib.h>

#include "glib_helpers.hpp"

namespace quorvane::update {
namespace {

using json = nlohmann::json;

// Every manifest error built here has the UnreadableManifest kind, so a caller can tell a bad
// answer from a transport failure without reading its text.
UpdateError unreadable(std::string text) {
    return {UpdateError::Kind::UnreadableManifest, std::move(text)};
}

// A member that is missing or null counts as absent.
const json* member(const json& object, const char* name) {
    // JSON null is treated the same as a missing key, so `"notes": null` leaves the optional field
    // unset instead of failing the string check.
    auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The type check comes before `get`, so a number or object under a string key returns an error
// naming the type it found instead of throwing out of the JSON library.
tl::expected<std::string, UpdateError> string_member(const json& value, const char* name) {
    if (!value.is_string())
        return tl::unexpected(unreadable("invalid type: " + std::string(value.type_name()) +
                                         ", expected a string for `" + name + "`"));
    return value.get<std::string>();
}

// The URL must first pass the string check and then GLib's URI check; a failure at either step
// returns that step's error unchanged.
tl::expected<std::string, UpdateError> url_member(const json& value, const char* name) {
    return string_member(value, name)
        .and_then([](std::string url) -> tl::expected<std::string, UpdateError> {
            GError* raw = nullptr;
            // G_URI_FLAGS_ENCODED accepts percent-encoded text as it stands, so an escaped space
            // such as `%20` is valid but a raw space is not.
            if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_ENCODED, &raw)) {
                // Handing `raw` to g_autoptr makes sure the GError is freed when this branch
                // returns, after its message has been copied into the error.
                g_autoptr(GError) error = raw;
                return tl::unexpected(unreadable(glib::error_text(error)));
            }
            return url;
        });
}

// Both fields are checked for presence before either is type-checked, so an entry missing
// `signature` reports that even when its `url` is also malformed.
tl::expected<PackageRef, UpdateError> package_entry(const json& object, const std::string& key) {
    if (!object.is_object())
        return tl::unexpected(unreadable("invalid type: " + std::string(object.type_name()) +
                                         ", expected a platform object for `" + key + "`"));
    const json* url = member(object, "url");
    if (!url) return tl::unexpected(unreadable("missing field `url`"));
    const json* signature = member(object, "signature");
    if (!signature) return tl::unexpected(unreadable("missing field `signature`"));
    auto u = url_member(*url, "url");
    if (!u) return tl::unexpected(u.error());
    auto s = string_member(*signature, "signature");
    if (!s) return tl::unexpected(s.error());
    return PackageRef{*u, *s};
}

}  // namespace

// The date must have the shape `YYYY-MM-DD`, a separator, then `hh:mm:ss`, an optional fraction
// and a zone, with nothing after the zone. `at` is the read position shared by both lambdas.
tl::expected<Timestamp, std::string> parse_rfc3339(const std::string& text) {
    // Checked by hand in one pass: the text comes from whoever answers the update address, so
    // its length must not decide how deep anything recurses. GLib reads a wider ISO 8601 family;
    // only the RFC 3339 internet form is a valid date here.
    const auto not_a_date = tl::unexpected(std::string("not an RFC 3339 date-time"));
    std::size_t at = 0;
    // `at` advances past each digit it accepts. When a check fails part of the way, the whole
    // parse is abandoned, so the position it stopped at is never used.
    auto digits = [&](std::size_t count) {
        for (std::size_t end = at + count; at < end; ++at)
            if (at >= text.size() || !g_ascii_isdigit(text[at])) return false;
        return true;
    };
    // The check accepts any one character from `allowed`. For example, "Tt " lets the date and
    // time be separated by `T`, `t` or a space.
    auto literal = [&](std::string_view allowed) {
        if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) return false;
        ++at;
        return true;
    };
    if (!(digits(4) && literal("-") && digits(2) && literal("-") && digits(2) && literal("Tt ") &&
          digits(2) && literal(":") && digits(2) && literal(":") && digits(2)))
        return not_a_date;
    // GLib keeps microseconds; digits past the sixth are checked but not handed on.
    std::string iso = text.substr(0, at);
    // Position 10 is the date-time separator, since the fixed-width date takes ten characters. It
    // is set to `T` so that GLib sees one spelling whichever of the three was used.
    iso[10] = 'T';
    // The fraction must have at least one digit. A dot with no digits after it is rejected.
    if (literal(".")) {
        const std::size_t first = at;
        while (at < text.size() && g_ascii_isdigit(text[at])) ++at;
        if (at == first) return not_a_date;
        // `first - 1` is the dot. For the fraction `.1234567`, `at - first` is 7, which is capped
        // at 6, so 7 characters are copied and `.123456` is appended.
        iso += text.substr(first - 1, std::min<std::size_t>(at - first, 6) + 1);
    }
    const std::size_t zone = at;
    // The zone is either `Z`, `z` or `±hh:mm`, and it must end the text. A trailing space, or an
    // offset written without its colon, is rejected.
    if (!(literal("Zz") || (literal("+-") && digits(2) && literal(":") && digits(2))) ||
        at != text.size())
        return not_a_date;
    // Only lowercase `z` is rewritten. Uppercase `Z` and numeric offsets are copied from `zone` as
    // written.
    iso += text[zone] == 'z' ? "Z" : text.substr(zone);
    g_autoptr(GDateTime) parsed = g_date_time_new_from_iso8601(iso.c_str(), nullptr);
    // The shape check does not limit ranges, so text such as month 13 or minute 61 gets this far
    // and is rejected when GLib returns null.
    if (!parsed) return tl::unexpected(std::string("a component of the date-time is out of range"));
    // The result is whole seconds times one million plus GLib's microsecond part, which gives
    // microseconds since the Unix epoch.
    return Timestamp{std::chrono::microseconds{g_date_time_to_unix(parsed) * 1'000'000 +
                                               g_date_time_get_microsecond(parsed)}};
}

tl::expected<PackageRef, UpdateError> ReleaseManifest::package_for(
    const std::string& platform_key) const {
    // parse_manifest sets `flat` whenever it leaves `platforms` empty, so dereferencing `flat`
    // here relies on the manifest having come from that function.
    if (!platforms) return *flat;
    auto it = platforms->find(platform_key);
    if (it == platforms->end()) return tl::unexpected(UpdateError::platform_missing(platform_key));
    return it->second;
}

tl::expected<ReleaseManifest, UpdateError> parse_manifest(const json& body) {
    if (!body.is_object())
        return tl::unexpected(unreadable("invalid type: " + std::string(body.type_name()) +
                                         ", expected an update manifest object"));
    ReleaseManifest manifest;

    // `name` is used as the version field only when `version` is missing or null. When both are
    // present, `version` wins.
    const json* version = member(body, "version");
    if (!version) version = member(body, "name");
    if (!version) return tl::unexpected(unreadable("missing field `version`"));
    auto version_text = string_member(*version, "version");
    if (!version_text) return tl::unexpected(version_text.error());
    std::string_view bare = *version_text;
    while (!bare.empty() && bare.front() == 'v') bare.remove_prefix(1);
    auto parsed = Version::parse(bare);
    if (!parsed)
        return tl::unexpected(unreadable("invalid value for `version`: " + parsed.error()));
    manifest.version = std::move(*parsed);

    if (const json* notes = member(body, "notes")) {
        auto text = string_member(*notes, "notes");
        if (!text) return tl::unexpected(text.error());
        manifest.notes = std::move(*text);
    }
    if (const json* date = member(body, "pub_date")) {
        auto text = string_member(*date, "pub_date");
        if (!text) return tl::unexpected(text.error());
        auto stamp = parse_rfc3339(*text);
        if (!stamp)
            return tl::unexpected(unreadable("invalid value for `pub_date`: " + stamp.error()));
        manifest.pub_date = *stamp;
    }

    // When `platforms` is present, the manifest's top-level `url` and `signature` are never read.
    // The manifest returns at 216 with `flat` left unset.
    if (const json* platforms = member(body, "platforms")) {
        if (!platforms->is_object())
            return tl::unexpected(
                unreadable("invalid type: " + std::string(platforms->type_name()) +
                           ", expected an object for `platforms`"));
        manifest.platforms.emplace();
        // Every entry must be valid. The first bad one fails the whole manifest, even when it
        // belongs to another platform.
        for (const auto& [key, entry] : platforms->items()) {
            auto package = package_entry(entry, key);
            if (!package) return tl::unexpected(package.error());
            manifest.platforms->emplace(key, std::move(*package));
        }
        return manifest;
    }

    // These messages are reached only when there is no `platforms` object, so a flat manifest must
    // carry both fields at its top level.
    const json* url = member(body, "url");
    if (!url)
        return tl::unexpected(unreadable("the `url` field was not set on the updater response"));
    const json* signature = member(body, "signature");
    if (!signature)
        return tl::unexpected(
            unreadable("the `signature` field was not set on the updater response"));
    auto u = url_member(*url, "url");
    if (!u) return tl::unexpected(u.error());
    auto s = string_member(*signature, "signature");
    if (!s) return tl::unexpected(s.error());
    manifest.flat = PackageRef{*u, *s};
    return manifest;
}

}  // namespace quorvane::update

/*
 * Checks a JSON value against a schema, one recursive step per level, and stops at the first
 * fault. check_json starts at the root with an empty path. check_at tests type, enum and string
 * length, then hands objects to check_object and arrays to check_array. Those recurse into each
 * member or element, adding "/name" or "/index" to the path. Keywords that none of these functions
 * reads are ignored.
 */
#include "model/json_check.hpp"

#include <algorithm>

namespace quorvane::local_service::model {
namespace {

using Json = nlohmann::ordered_json;

// A type name outside this list matches no value at all. "integer" accepts only values stored as
// integers, so a value written as 1.0 fails it.
bool has_type(const Json& value, const std::string& type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "integer") return value.is_number_integer();
    if (type == "number") return value.is_number();
    if (type == "boolean") return value.is_boolean();
    if (type == "null") return value.is_null();
    return false;
}

// Declared ahead because check_object and check_array call back into it.
std::optional<std::string> check_at(const Json& value, const Json& schema, const std::string& path);

// The root's empty path is shown as "/" in messages.
std::string shown(const std::string& path) { return path.empty() ? "/" : path; }

std::optional<std::string> check_object(const Json& value, const Json& schema,
                                        const std::string& path) {
    const Json none = Json::object();
    // A schema without "properties" acts as an empty one, so every member of the object is treated
    // as undescribed.
    const Json& properties = schema.contains("properties") ? schema["properties"] : none;
    // Required names are checked before any member is. The first missing one, in the schema's
    // order, is reported.
    for (const auto& name : schema.value("required", Json::array())) {
        if (!value.contains(name.get<std::string>())) {
            return shown(path) + ": \"" + name.get<std::string>() + "\" is missing";
        }
    }
    for (const auto& [name, member] : value.items()) {
        if (properties.contains(name)) {
            if (auto error = check_at(member, properties[name], path + "/" + name)) return error;
        } else if (schema.value("additionalProperties", true) == false) {
            return shown(path) + ": \"" + name + "\" is not expected";
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_array(const Json& value, const Json& schema,
                                       const std::string& path) {
    if (schema.contains("minItems") && value.size() < schema["minItems"].get<std::size_t>()) {
        return shown(path) + ": needs at least " + schema["minItems"].dump() + " items";
    }
    if (schema.contains("maxItems") && value.size() > schema["maxItems"].get<std::size_t>()) {
        return shown(path) + ": has more than " + schema["maxItems"].dump() + " items";
    }
    // Without "items", the elements themselves are never checked.
    if (!schema.contains("items")) return std::nullopt;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (auto error = check_at(value[i], schema["items"], path + "/" + std::to_string(i))) {
            return error;
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_at(const Json& value, const Json& schema,
                                    const std::string& path) {
    const std::string where = shown(path);
    if (schema.contains("type")) {
        // "type" may be one name or a list of names. A single name is wrapped in a list so that
        // both forms are tested the same way.
        const Json types =
            schema["type"].is_array() ? schema["type"] : Json::array({schema["type"]});
        const bool matches = std::ranges::any_of(
            types, [&](const Json& type) { return has_type(value, type.get<std::string>()); });
        if (!matches) return where + ": must be of type " + schema["type"].dump();
    }
    if (schema.contains("enum") &&
        std::ranges::find(schema["enum"], value) == schema["enum"].end()) {
        return where + ": must be one of " + schema["enum"].dump();
    }
    if (value.is_string()) {
        // Lengths count characters, not bytes; UTF-8 continuation bytes are not counted.
        const auto& text = value.get_ref<const std::string&>();
        // Only bytes of the form 10xxxxxx are skipped. "é" (two bytes) counts as 1, and a
        // three-byte CJK character counts as 1.
        const auto length = std::ranges::count_if(
            text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        if (schema.contains("minLength") && length < schema["minLength"].get<long>()) {
            return where + ": is shorter than " + schema["minLength"].dump() + " characters";
        }
        if (schema.contains("maxLength") && length > schema["maxLength"].get<long>()) {
            return where + ": is longer than " + schema["maxLength"].dump() + " characters";
        }
    }
    // The value's own kind decides the recursion, not the schema's "type". An object is therefore
    // checked against properties and required even when the schema gives no type.
    if (value.is_object()) return check_object(value, schema, path);
    if (value.is_array()) return check_array(value, schema, path);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check_json(const Json& value, const Json& schema) {
    return check_at(value, schema, "");
}

}  // namespace quorvane::local_service::model

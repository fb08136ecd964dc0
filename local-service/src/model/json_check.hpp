// A checker for the part of JSON Schema that our replies' schemas use: type, properties,
// required, additionalProperties: false, items, minItems, maxItems, enum, minLength, maxLength.
// A model's reply is outside input; it is used only once it passes.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quorvane::local_service::model {

// The first place where `value` breaks `schema`, as "path: what is wrong", or none.
std::optional<std::string> check_json(const nlohmann::ordered_json& value,
                                      const nlohmann::ordered_json& schema);

}  // namespace quorvane::local_service::model

// The shape of each command's arguments, declared next to the command and checked before it
// runs. Pages are untrusted: an operation only ever sees an object whose members are the ones
// it declared, each of the kind it declared.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell {

// A kind of JSON value: how to tell it, and how the refusal describes it.
struct Shape {
    std::string_view description;
    bool (*fits)(const nlohmann::json& value);
};

inline constexpr Shape k_text{"a text", [](const nlohmann::json& v) { return v.is_string(); }};
inline constexpr Shape k_whole_number{
    "a whole number from 0 to 4294967295", [](const nlohmann::json& v) {
        return v.is_number_unsigned() && v.get<std::uint64_t>() <= UINT32_MAX;
    }};
inline constexpr Shape k_text_list{"a list of texts", [](const nlohmann::json& v) {
                                       if (!v.is_array()) return false;
                                       for (const auto& item : v) {
                                           if (!item.is_string()) return false;
                                       }
                                       return true;
                                   }};
inline constexpr Shape k_any_value{"any value", [](const nlohmann::json&) { return true; }};

inline constexpr bool k_optional = false;

struct Member {
    std::string_view name;
    Shape shape;
    bool required = true;
};

// Every member the arguments object may have; a member not listed is refused.
using Arguments = std::vector<Member>;

// Nothing when `args` fits, else the refusal, such as "subscribe: `handler` is missing".
std::optional<std::string> check_arguments(std::string_view command, const Arguments& expected,
                                           const nlohmann::json& args);

}  // namespace quorvane::shell

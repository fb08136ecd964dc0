/*
 * Checks a page's arguments object against a command's declared members. It returns the first
 * refusal as text, or nothing when the arguments fit.
 */
#include "arguments.hpp"

#include <algorithm>

namespace quorvane::shell {

std::optional<std::string> check_arguments(std::string_view command, const Arguments& expected,
                                           const nlohmann::json& args) {
    const std::string prefix = std::string(command) + ": ";
    if (!args.is_object()) return prefix + "the arguments must be an object";
    // Unknown members are refused before missing or misshapen ones. So {"x":1} checked against a
    // required `handler` reports `x`, not `handler`.
    for (const auto& [name, value] : args.items()) {
        if (std::ranges::find(expected, name, &Member::name) == expected.end()) {
            return prefix + "unexpected argument `" + name + "`";
        }
    }
    for (const Member& member : expected) {
        const auto found = args.find(std::string(member.name));
        const std::string name = "`" + std::string(member.name) + "`";
        // An absent optional member is left unchecked, while a present one must fit its shape.
        if (found == args.end()) {
            if (member.required) return prefix + name + " is missing";
        } else if (!member.shape.fits(*found)) {
            return prefix + name + " must be " + std::string(member.shape.description);
        }
    }
    return std::nullopt;
}

}  // namespace quorvane::shell

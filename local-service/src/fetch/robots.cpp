/*
 * Turns robots.txt text into the Allow and Disallow rules of a single group, then judges paths
 * against them. parse reads the text line by line and keeps two rule lists: one for groups whose
 * user-agent name occurs in our token, one for the "*" group. If any group named us, only our list
 * is kept, even when it is empty; otherwise the "*" list is kept. allows tests every kept rule
 * with matches and lets the longest matching pattern decide. disallow_all holds the single rule
 * Disallow "/", which matches every path, an empty one included.
 */
#include "fetch/robots.hpp"

#include <algorithm>
#include <cctype>

namespace quorvane::local_service::fetch {
namespace {

// Works on a view, so nothing is copied. The cast to unsigned char keeps bytes above 0x7F from
// reaching isspace as negative values, which it does not accept.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Keys and agent names are compared after this, so "User-Agent" and "user-agent" are the same key.
std::string lower(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Whether `pattern` matches the start of `path` ("*" any run of characters, a final "$" the
// end). Iterative, with one backtrack point per star, so a hostile pattern costs at most
// pattern × path steps.
bool matches(std::string_view pattern, std::string_view path) {
    // Without a closing "$" the pattern only has to match a prefix, so reaching the pattern's end
    // succeeds however much of the path is left over.
    const bool anchored = pattern.ends_with('$');
    if (anchored) pattern.remove_suffix(1);
    std::size_t p = 0;
    std::size_t s = 0;
    // star is the position of the last "*" seen, and resume is the path position that star
    // currently reaches to. Only the last star is kept as a backtrack point, which is what bounds
    // the cost.
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (true) {
        if (p == pattern.size() && (!anchored || s == path.size())) return true;
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = s;
        } else if (p < pattern.size() && s < path.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (star != std::string_view::npos && resume < path.size()) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
}

}  // namespace

RobotsRules RobotsRules::disallow_all() {
    RobotsRules rules;
    rules.m_rules.push_back({"/", false});
    return rules;
}

RobotsRules RobotsRules::parse(std::string_view text, std::string_view agent) {
    const auto token = lower(agent);
    std::vector<Rule> ours;
    std::vector<Rule> everyone;
    bool group_is_ours = false;
    bool group_is_everyone = false;
    bool in_agents = false;  // consecutive user-agent lines open one group together
    bool named_us = false;
    while (!text.empty()) {
        // A CR, an LF or either one ends a line. A CRLF pair therefore leaves an empty line
        // between the two characters, and that line is dropped below because it has no colon.
        const auto end = text.find_first_of("\r\n");
        auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = trim(line.substr(0, line.find('#')));
        const auto colon = line.find(':');
        // Lines without a colon, blank lines included, are skipped before in_agents is touched. A
        // blank line between two user-agent lines therefore still leaves them in one group.
        if (colon == std::string_view::npos) continue;
        const auto key = lower(trim(line.substr(0, colon)));
        const auto value = trim(line.substr(colon + 1));
        if (key == "user-agent") {
            // A user-agent line that follows rule lines starts a new group, so the flags of the
            // previous group are cleared. Within a run of agent lines the flags only accumulate.
            if (!in_agents) group_is_ours = group_is_everyone = false;
            in_agents = true;
            const auto name = lower(value);
            group_is_ours = group_is_ours ||
                            (!name.empty() && name != "*" && token.find(name) != std::string::npos);
            group_is_everyone = group_is_everyone || name == "*";
            named_us = named_us || group_is_ours;
            continue;
        }
        // Any other key, an unknown one included, ends the run of agent lines, so the next
        // user-agent line opens a new group.
        in_agents = false;
        if (key != "allow" && key != "disallow") continue;
        // An empty Disallow allows everything, which no rule at all says as well.
        if (value.empty()) continue;
        const Rule rule{std::string(value), key == "allow"};
        // A group that names both us and "*" adds the rule to both lists.
        if (group_is_ours) ours.push_back(rule);
        if (group_is_everyone) everyone.push_back(rule);
    }
    RobotsRules rules;
    rules.m_rules = named_us ? std::move(ours) : std::move(everyone);
    return rules;
}

// Trace: with Disallow "/a" and Allow "/a/b", the path "/a/b/c" is allowed because the longer
// pattern wins. With Allow "/p" and Disallow "/p", "/p" is allowed because equal lengths go to
// Allow.
bool RobotsRules::allows(std::string_view path) const {
    if (path.empty()) path = "/";
    const Rule* best = nullptr;
    for (const auto& rule : m_rules) {
        if (!matches(rule.pattern, path)) continue;
        // The longest pattern wins; between equally long ones, Allow.
        if (!best || rule.pattern.size() > best->pattern.size() ||
            (rule.pattern.size() == best->pattern.size() && rule.allow)) {
            best = &rule;
        }
    }
    // A path that no rule matches is allowed.
    return !best || best->allow;
}

}  // namespace quorvane::local_service::fetch

// robots.txt: the rules of the group that names our product token (else the "*" group), and the
// longest-match decision between Allow and Disallow, with "*" and a closing "$" in patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::local_service::fetch {

class RobotsRules {
public:
    // Everything allowed: no robots.txt, or one that says nothing to us.
    RobotsRules() = default;
    // Nothing allowed: a site whose robots.txt cannot be read for a server fault.
    static RobotsRules disallow_all();
    // `agent` is our product token, matched case-insensitively.
    static RobotsRules parse(std::string_view text, std::string_view agent);

    // `path` is the URL's path with its query, e.g. "/news/a?id=1".
    [[nodiscard]] bool allows(std::string_view path) const;

private:
    struct Rule {
        std::string pattern;
        bool allow = false;
    };
    std::vector<Rule> m_rules;
};

}  // namespace quorvane::local_service::fetch

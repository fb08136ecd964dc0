// The shell services in registration order. Each may inject a page script into every page and
// define operations that pages can call through the bridge; its setup runs once at start.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <tl/expected.hpp>
#include <vector>

namespace quorvane::shell {

class Shell;

struct ShellService {
    std::string name;
    std::string page_script;  // empty: the service injects nothing
    std::function<tl::expected<void, std::string>(Shell&)> setup;
};

class ServiceRegistry {
public:
    void add(ShellService service) { m_services.push_back(std::move(service)); }
    std::span<const ShellService> services() const { return m_services; }

private:
    std::vector<ShellService> m_services;
};

}  // namespace quorvane::shell

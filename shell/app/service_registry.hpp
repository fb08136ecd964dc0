// The shell services in registration order. Each may inject a page script into every page;
// its setup runs once at start and adds the operations it offers pages to the bridge.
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

// What the request handlers share: the settings, the event hub, the sign-in codes and the
// agent. One instance per server.
#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agent.hpp"
#include "event_hub.hpp"
#include "login_codes.hpp"
#include "model/model_config.hpp"
#include "web_agent.hpp"

namespace quorvane::local_service {

// Which kind of agent does the research.
enum class AgentKind { simulated, web };

struct ServiceConfig {
    std::filesystem::path database;
    std::optional<std::filesystem::path> web_root;
    std::string app_url = "http://localhost:3000";
    AgentKind agent = AgentKind::simulated;
    // The simulated agent's pause between two events.
    std::chrono::milliseconds agent_step{450};
    WebAgentConfig web_agent;
    std::chrono::milliseconds keep_alive{std::chrono::seconds(15)};
    std::chrono::milliseconds idle_timeout{std::chrono::minutes(30)};
    // Update streams open at once; each keeps a thread of its own.
    std::size_t max_streams = 1000;
    // Not configured (no address) unless the service is to use a language model.
    model::ModelConfig model;
};

std::unique_ptr<Researcher> make_researcher(const ServiceConfig& config);

struct Services {
    explicit Services(ServiceConfig settings)
        : config(std::move(settings)),
          hub(config.max_streams),
          agent(config.database, hub, make_researcher(config)) {}

    ServiceConfig config;
    EventHub hub;
    LoginCodes codes;
    Agent agent;
};

void add_auth_routes(httplib::Server& server, Services& services);
void add_api_routes(httplib::Server& server, Services& services);
void add_update_stream_route(httplib::Server& server, Services& services);
void add_web_routes(httplib::Server& server, Services& services);

// The favicon service's "/s2/favicons", answered with a letter tile for the domain.
void add_favicon_route(httplib::Server& server);

}  // namespace quorvane::local_service

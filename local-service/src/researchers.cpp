/*
 * Builds the Researcher that config.agent names. The web researcher gets a model client only when
 * the model is configured, and a null one otherwise. Every other case falls through to the
 * simulated researcher, which uses agent_step.
 */
#include "services.hpp"

namespace quorvane::local_service {

std::unique_ptr<Researcher> make_researcher(const ServiceConfig& config) {
    switch (config.agent) {
        case AgentKind::web: {
            std::shared_ptr<model::ModelClient> model;
            if (config.model.configured()) {
                model = std::make_shared<model::ModelClient>(config.model);
            }
            return make_web_researcher(config.web_agent, std::move(model));
        }
        case AgentKind::simulated:
            break;
    }
    return make_simulated_researcher(config.agent_step);
}

}  // namespace quorvane::local_service

// The bridge dispatcher reads every message a page posts. Input: the message text, in which
// "%TOKEN%" stands for the run's token, so that inputs reach the commands behind the ACL. The
// table declares the real commands' arguments; the event commands are the real ones, the rest
// stand-ins that echo, throw or forget to answer.
#include <bridge.hpp>
#include <cstddef>
#include <cstdint>
#include <event_bus.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "require.hpp"

using quorvane::fuzz::require;
namespace shell = quorvane::shell;
using nlohmann::json;

namespace {

void echo(const json& args, const shell::BridgeCaller&, shell::BridgeReply reply) { reply(args); }

shell::BridgeTable table(shell::EventBus& events) {
    using namespace shell;
    const Permission main{"main"};
    return {
        {"openExternalUrl", main, {{"url", k_text}, {"with", k_text, k_optional}}, echo},
        {"revealInFileManager", main, {{"paths", k_text_list}}, echo},
        {"subscribe",
         main,
         {{"event", k_text}, {"target", k_event_target}, {"handler", k_whole_number}},
         subscribe_operation(events)},
        {"unsubscribe",
         main,
         {{"event", k_text}, {"eventId", k_whole_number}},
         unsubscribe_operation(events)},
        {"emitEvent",
         main,
         {{"event", k_text}, {"payload", k_any_value, k_optional}, {"target", k_text, k_optional}},
         echo},
        {"showMessageDialog", main, {{"message", k_text}}, echo},
        {"appName",
         main,
         {},
         [](const json&, const BridgeCaller&, BridgeReply reply) { reply("Quorvane"); }},
        {"explode",
         main,
         {{"payload", k_any_value, k_optional}},
         [](const json&, const BridgeCaller&, BridgeReply) { throw std::runtime_error("boom"); }},
        {"forget", main, {}, [](const json&, const BridgeCaller&, BridgeReply) {}},
        {"otherWindow", Permission{"tray"}, {}, echo},
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    shell::EventBus events;
    shell::Bridge bridge(table(events), events);
    std::string message(reinterpret_cast<const char*>(data), size);
    for (auto at = message.find("%TOKEN%"); at != std::string::npos;
         at = message.find("%TOKEN%", at)) {
        message.replace(at, 7, bridge.token());
    }

    int replies = 0;
    bridge.dispatch(message, {"main", "app://localhost/", nullptr},
                    [&](const shell::BridgeResult& result) {
                        ++replies;
                        if (!result) require(!result.error().empty(), "a refusal says why");
                        // Whatever is answered can be sent to the page.
                        if (result) result->dump(-1, ' ', false, json::error_handler_t::replace);
                    });
    require(replies == 1, "every message is answered exactly once");
    return 0;
}

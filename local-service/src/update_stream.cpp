// GET /api/topics/{id}/updates: one long response that carries every run of the Topic as it
// happens, one "data: " line per event. It stays open between runs with a blank line now and
// then (so proxies and the client see the connection alive), and ends with "no_update" when
// the Topic is deleted or no run has come for a long while.
#include "api_handler.hpp"

namespace quorvane::local_service {
namespace {

bool write_line(httplib::DataSink& sink, const std::string& line) {
    return sink.write(line.data(), line.size());
}

bool end_with_no_update(httplib::DataSink& sink) {
    if (!write_line(sink, "data: {\"type\":\"no_update\"}\n")) return false;
    sink.done();
    return true;
}

}  // namespace

void add_update_stream_route(httplib::Server& server, Services& services) {
    server.Get(R"(/api/topics/(\d+)/updates)",
               [&services](const httplib::Request& req, httplib::Response& res) {
                   const auto id = route_id(req);
                   {
                       auto db = Database::open(services.config.database);
                       Transaction tx(db, TxMode::read);
                       const auto user = authenticate(db, req);
                       if (!user) return send_error(res, user.error());
                       if (!id || !find_topic(db, user->id, *id))
                           return send_error(res, {404, "Topic not found"});
                   }
                   auto subscription = services.hub.subscribe(*id);
                   if (!subscription) {
                       return send_error(res, {503, "Too many open update streams"});
                   }
                   res.set_header("Cache-Control", "no-cache");
                   // "text/event-stream" also keeps the server from compressing, which would hold
                   // lines back in the compressor instead of sending each at once.
                   res.set_chunked_content_provider(
                       "text/event-stream",
                       [&services, subscription](std::size_t, httplib::DataSink& sink) {
                           const auto& config = services.config;
                           const auto batch = services.hub.wait(
                               *subscription, EventHub::Clock::now() + config.keep_alive);
                           if (batch.shutting_down) {
                               sink.done();
                               return true;
                           }
                           for (const auto& event : batch.events) {
                               if (!write_line(sink, "data: " + event + "\n")) return false;
                           }
                           if (batch.closed) return end_with_no_update(sink);
                           if (!batch.events.empty()) return true;
                           if (!batch.running &&
                               EventHub::Clock::now() - batch.last_event >= config.idle_timeout) {
                               return end_with_no_update(sink);
                           }
                           // Also how a reader that went away is noticed: the write fails.
                           return write_line(sink, "\n");
                       },
                       [&services, subscription](bool) { services.hub.unsubscribe(subscription); });
               });
}

}  // namespace quorvane::local_service

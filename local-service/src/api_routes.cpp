// The News-agent API under "/api": the tree, Topics, searches, the conversation, the calendar
// and the signed-in user. Ids travel as JSON integers; members without a value are left out.
#include "api_handler.hpp"
#include "clock.hpp"
#include "conversation.hpp"
#include "feed.hpp"
#include "request_bodies.hpp"
#include "search.hpp"
#include "search_progress.hpp"
#include "secrets.hpp"
#include "topic_detail.hpp"

namespace quorvane::local_service {
namespace {

// The page size used for the conversation and for search when the query has no "limit".
constexpr std::int64_t k_default_page = 50;
// The cap on search results: limit=500 is cut to 200.
constexpr std::int64_t k_max_search_results = 200;

// Reply is aggregate-initialised in field order: status, body, after_commit, json_text.
Reply ok(Json body, int status = 200) { return Reply{status, std::move(body), {}, {}}; }

// A 200 whose body is already written as JSON text.
Reply ok_text(std::string json) { return Reply{200, std::nullopt, {}, std::move(json)}; }

// The callback, if given, runs only after the handler's transaction has committed.
Reply no_content(std::function<void()> after_commit = {}) {
    return Reply{204, std::nullopt, std::move(after_commit), {}};
}

// The Topic named by the route, if it is the caller's; another user's Topic is as unknown as
// one that does not exist.
Result<Topic> route_topic(Call& call) {
    // When no id can be read from the route, the answer is the same not-found as for a Topic that
    // is not the caller's.
    const auto id = route_id(call.req);
    if (!id) return not_found();
    return find_topic(call.db, call.user.id, *id);
}

// Creates the caller's Topic and answers 201 with it. A Topic whose icon is not "folder" also gets
// a research run with its name as the query, started in after_commit so that the run begins only
// once the Topic is committed.
Result<Reply> create(Call& call, Services& services) {
    const auto request = read_topic_create(call.req.body);
    if (!request) return tl::unexpected(request.error());
    const auto topic = create_topic(call.db, call.user.id, *request);
    if (!topic) return tl::unexpected(topic.error());
    Reply reply = ok(to_json(*topic), 201);
    if (request->icon != "folder") {
        // The id and the name are captured by value because the callback runs after this
        // function's locals are gone; services is held by reference.
        reply.after_commit = [&services, id = topic->id, query = request->name] {
            services.agent.start(AgentRun{id, RunKind::research, query, random_id()});
        };
    }
    return reply;
}

Result<Reply> move_node(Call& call) {
    const auto topic = route_topic(call);
    if (!topic) return tl::unexpected(topic.error());
    const auto parent = read_topic_move(call.req.body);
    if (!parent) return tl::unexpected(parent.error());
    if (auto moved = move_topic(call.db, call.user.id, topic->id, *parent); !moved) {
        return tl::unexpected(moved.error());
    }
    // Reads the Topic back after the move so that the reply shows its new place; it is found
    // inside the same transaction that moved it.
    return ok(to_json(*find_topic(call.db, call.user.id, topic->id)));
}

Result<Reply> reorder(Call& call) {
    const auto request = read_reorder(call.req.body);
    if (!request) return tl::unexpected(request.error());
    // The ordered ids and the parent both come from the body; a failure from reorder_topics is
    // passed on as it is.
    if (auto done = reorder_topics(call.db, call.user.id, request->topic_ids, request->parent_id);
        !done) {
        return tl::unexpected(done.error());
    }
    return no_content();
}

Result<Reply> remove_node(Call& call, Services& services) {
    const auto topic = route_topic(call);
    if (!topic) return tl::unexpected(topic.error());
    // delete_topic yields the removed ids, which are handed to the hub only after the commit, so
    // streams close only for a deletion that took effect.
    auto removed = delete_topic(call.db, call.user.id, topic->id);
    if (!removed) return tl::unexpected(removed.error());
    return no_content([&services, ids = *removed] { services.hub.close_topics(ids); });
}

Result<Reply> chat(Call& call, Services& services) {
    const auto topic = route_topic(call);
    if (!topic) return tl::unexpected(topic.error());
    const auto message = read_chat_message(call.req.body);
    if (!message) return tl::unexpected(message.error());
    // The same id goes into the stored user message, the 202 body and the agent run.
    const auto task_id = random_id();
    if (auto stored = add_message(call.db, topic->id, "user", *message, task_id); !stored) {
        return tl::unexpected(stored.error());
    }
    // 202 because the answer comes later, from the chat run started after the commit.
    Reply reply = ok(Json{{"task_id", task_id}, {"status", "accepted"}}, 202);
    reply.after_commit = [&services, id = topic->id, question = *message, task_id] {
        services.agent.start(AgentRun{id, RunKind::chat, question, task_id});
    };
    return reply;
}

Result<Reply> messages(Call& call) {
    const auto topic = route_topic(call);
    if (!topic) return tl::unexpected(topic.error());
    // Both counts come from the query string; a value that query_count rejects fails the request
    // with its error.
    const auto limit = query_count(call.req, "limit", k_default_page);
    if (!limit) return tl::unexpected(limit.error());
    const auto offset = query_count(call.req, "offset", 0);
    if (!offset) return tl::unexpected(offset.error());
    return ok(conversation(call.db, topic->id, *limit, *offset));
}

Result<Reply> find(Call& call) {
    const auto limit = query_count(call.req, "limit", k_default_page);
    if (!limit) return tl::unexpected(limit.error());
    // An absent "q" yields an empty string from httplib, which is passed on to search.
    const auto typed = call.req.get_param_value("q");
    // std::min caps the page: limit=20 stays 20, and limit=500 becomes 200.
    return ok(search(call.db, call.user.id, typed, std::min(*limit, k_max_search_results)));
}

}  // namespace

void add_api_routes(httplib::Server& server, Services& services) {
    using enum TxMode;
    server.Get("/api/users/me", api(services, read, [](Call& call) -> Result<Reply> {
                   return ok(to_json(call.user));
               }));
    server.Get("/api/tree", api(services, read, [](Call& call) -> Result<Reply> {
                   return ok(topic_tree(call.db, call.user.id));
               }));
    server.Post("/api/topics",
                api(services, write, [&services](Call& call) { return create(call, services); }));
    // Handlers that need no Services are passed by name; the rest are wrapped in lambdas that
    // capture services.
    server.Post("/api/topics/reorder", api(services, write, reorder));
    server.Get(R"(/api/topics/(\d+))", api(services, read, [](Call& call) -> Result<Reply> {
                   const auto id = route_id(call.req);
                   if (!id) return not_found();
                   // The detail comes back already serialised as JSON text, so it is sent as-is
                   // through ok_text.
                   auto detail = topic_detail(call.db, call.user.id, *id, now_seconds());
                   if (!detail) return tl::unexpected(detail.error());
                   return ok_text(std::move(*detail));
               }));
    server.Patch(R"(/api/topics/(\d+))", api(services, write, move_node));
    server.Delete(R"(/api/topics/(\d+))", api(services, write, [&services](Call& call) {
                      return remove_node(call, services);
                  }));
    server.Get(R"(/api/topics/(\d+)/search-progress)",
               api(services, read, [](Call& call) -> Result<Reply> {
                   const auto topic = route_topic(call);
                   if (!topic) return tl::unexpected(topic.error());
                   return ok(search_progress(call.db, topic->id));
               }));
    server.Get(R"(/api/topics/(\d+)/conversations)", api(services, read, messages));
    server.Delete(R"(/api/topics/(\d+)/conversations)",
                  api(services, write, [](Call& call) -> Result<Reply> {
                      const auto topic = route_topic(call);
                      if (!topic) return tl::unexpected(topic.error());
                      // clear_conversation reports no failure, so the 204 follows whenever the
                      // Topic is the caller's.
                      clear_conversation(call.db, topic->id);
                      return no_content();
                  }));
    server.Post(R"(/api/topics/(\d+)/chat)",
                api(services, write, [&services](Call& call) { return chat(call, services); }));
    server.Get("/api/calendar/events", api(services, read, [](Call& call) -> Result<Reply> {
                   return ok(calendar_events(call.db, call.user.id, now_seconds()));
               }));
    server.Get("/api/search", api(services, read, find));
    add_update_stream_route(server, services);

    // Unknown API paths: 401 without a valid token like every other API path, 404 with one.
    const auto unknown =
        api(services, read, [](Call&) -> Result<Reply> { return not_found("Not Found"); });
    // Registered after every concrete route. httplib tries a method's handlers in registration
    // order, so these catch-alls get only the paths nothing earlier matched, and "/api" itself.
    server.Get("/api(/.*)?", unknown);
    server.Post("/api(/.*)?", unknown);
    server.Put("/api(/.*)?", unknown);
    server.Patch("/api(/.*)?", unknown);
    server.Delete("/api(/.*)?", unknown);
}

}  // namespace quorvane::local_service

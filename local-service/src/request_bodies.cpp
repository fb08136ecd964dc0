/*
 * Turns client request bodies into checked values for topic creation, moves, reorders, chat
 * messages and sign-in code exchange. Each reader first gets an object from json_object, then
 * pulls members through the shared helpers. It returns the first 422 it meets, so a body with
 * several faults reports only one.
 */
#include "request_bodies.hpp"

#include <limits>

namespace quorvane::local_service {
namespace {

// The body as a JSON object, or 422 when it is malformed or not an object.
Result<Json> json_object(const std::string& text) {
    // Parses without exceptions; malformed text comes back as a discarded value instead of
    // throwing.
    auto body = Json::parse(text, nullptr, false);
    if (body.is_discarded()) return unprocessable("Malformed JSON body");
    if (!body.is_object()) return unprocessable("The body must be a JSON object");
    return body;
}

// A JSON integer that fits an id; 422 naming the member otherwise.
Result<std::int64_t> integer_value(const Json& value, std::string_view name) {
    // Floats such as 1.0 fail is_number_integer. An unsigned value above the int64 maximum, such
    // as 9223372036854775808, is refused rather than wrapped to a negative id.
    const bool fits = value.is_number_integer() &&
                      (!value.is_number_unsigned() ||
                       value.get<std::uint64_t>() <=
                           static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!fits) return unprocessable(std::string(name) + " must hold integers");
    return value.get<std::int64_t>();
}

// An optional integer member (absent and null alike give none); 422 for any other type.
Result<std::optional<std::int64_t>> optional_integer(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return std::optional<std::int64_t>{};
    return integer_value(*found, name).map([](auto id) { return std::optional<std::int64_t>{id}; });
}

// A required text member; 422 when absent, not a string, or blank.
Result<std::string> required_text(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return unprocessable(std::string(name) + " must be a string");
    }
    auto text = found->get<std::string>();
    // Whitespace alone counts as empty. Accepted text is returned untrimmed, so "  a " stays as
    // sent.
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
        return unprocessable(std::string(name) + " must not be empty");
    }
    return text;
}

}  // namespace

Result<NewTopic> read_topic_create(const std::string& text) {
    const auto body = json_object(text);
    if (!body) return tl::unexpected(body.error());
    const auto name = required_text(*body, "name");
    if (!name) return tl::unexpected(name.error());
    const auto parent = optional_integer(*body, "parent_id");
    if (!parent) return tl::unexpected(parent.error());
    std::optional<std::string> icon;
    // An absent or null icon gives none; an empty string is kept as an icon.
    if (const auto found = body->find("icon"); found != body->end() && !found->is_null()) {
        if (!found->is_string()) return unprocessable("icon must be a string");
        icon = found->get<std::string>();
    }
    return NewTopic{*name, icon, *parent};
}

Result<std::optional<TopicId>> read_topic_move(const std::string& text) {
    const auto body = json_object(text);
    if (!body) return tl::unexpected(body.error());
    return optional_integer(*body, "parent_id");
}

Result<ReorderBody> read_reorder(const std::string& text) {
    const auto body = json_object(text);
    if (!body) return tl::unexpected(body.error());
    const auto ids = body->find("topic_ids");
    if (ids == body->end() || !ids->is_array()) return unprocessable("topic_ids must be an array");
    ReorderBody reorder;
    // Every element must be an integer, and the error names topic_ids. An empty array and repeated
    // ids are not refused here.
    for (const auto& id : *ids) {
        const auto value = integer_value(id, "topic_ids");
        if (!value) return tl::unexpected(value.error());
        reorder.topic_ids.push_back(*value);
    }
    const auto parent = optional_integer(*body, "parent_id");
    if (!parent) return tl::unexpected(parent.error());
    reorder.parent_id = *parent;
    return reorder;
}

Result<std::string> read_chat_message(const std::string& text) {
    const auto body = json_object(text);
    if (!body) return tl::unexpected(body.error());
    return required_text(*body, "message");
}

Result<CodeExchangeBody> read_code_exchange(const std::string& text) {
    const auto body = json_object(text);
    if (!body) return tl::unexpected(body.error());
    auto code = required_text(*body, "code");
    if (!code) return tl::unexpected(code.error());
    auto redirect_uri = required_text(*body, "redirect_uri");
    if (!redirect_uri) return tl::unexpected(redirect_uri.error());
    std::string verifier;
    // An absent code_verifier leaves it empty. Unlike icon, a null value is refused, because only
    // strings pass. An empty string is accepted.
    if (const auto found = body->find("code_verifier"); found != body->end()) {
        if (!found->is_string()) return unprocessable("code_verifier must be a string");
        verifier = found->get<std::string>();
    }
    return CodeExchangeBody{std::move(*code), std::move(*redirect_uri), std::move(verifier)};
}

}  // namespace quorvane::local_service

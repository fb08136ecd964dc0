// JSON text written straight from stored rows, for replies too large to build as a tree first
// (a Topic's feed of thousands of items): RapidJSON's writer, with the text rules of the replies
// that are built as a tree.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string_view>

#include "topics.hpp"

namespace quorvane::local_service {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes `text` as a JSON string. Stored text is not checked on the way in, so ill-formed UTF-8
// becomes U+FFFD here, one for each maximal ill-formed part, as `send_json` does.
void write_text(JsonWriter& out, std::string_view text);

// Writes `json`, an array or object that SQLite's json() has checked and minified, as it is,
// with ill-formed UTF-8 in its strings replaced as above.
void write_stored_json(JsonWriter& out, std::string_view json);

// Writes a value built as a tree, as `send_json` would.
void write_json(JsonWriter& out, const Json& value);

}  // namespace quorvane::local_service

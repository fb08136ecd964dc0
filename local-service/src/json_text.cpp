#include "json_text.hpp"

#include <string>

namespace quorvane::local_service {
namespace {

// The UTF-8 sequence at the start of `bytes`: its length when it is well-formed (`complete`),
// else the length of its longest well-formed beginning, at least one byte, which one U+FFFD
// then replaces.
struct Utf8Sequence {
    std::size_t length;
    bool complete;
};

Utf8Sequence next_sequence(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {1, true};
    std::size_t continuations = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
        if (lead == 0xED) high = 0x9F;  // above are the UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        if (lead == 0xF0) low = 0x90;   // shorter forms are overlong
        if (lead == 0xF4) high = 0x8F;  // above is past U+10FFFF
    } else {
        return {1, false};
    }
    std::size_t length = 1;
    for (; length <= continuations && length < bytes.size(); ++length) {
        const auto byte = static_cast<unsigned char>(bytes[length]);
        if (byte < low || byte > high) return {length, false};
        low = 0x80;
        high = 0xBF;
    }
    return {length, length == continuations + 1};
}

// Where the first ill-formed sequence of `text` starts; its size when there is none.
std::size_t first_ill_formed(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto sequence = next_sequence(text.substr(i));
        if (!sequence.complete) return i;
        i += sequence.length;
    }
    return text.size();
}

// `text` itself when it is well-formed UTF-8 (nearly always, and then nothing is copied), else
// a copy in `repaired` with U+FFFD for each ill-formed part.
std::string_view well_formed(std::string_view text, std::string& repaired) {
    auto i = first_ill_formed(text);
    if (i == text.size()) return text;
    repaired.assign(text.substr(0, i));
    while (i < text.size()) {
        const auto sequence = next_sequence(text.substr(i));
        repaired.append(sequence.complete ? text.substr(i, sequence.length) : "\xEF\xBF\xBD");
        i += sequence.length;
    }
    return repaired;
}

}  // namespace

void write_text(JsonWriter& out, std::string_view text) {
    std::string repaired;
    const auto valid = well_formed(text, repaired);
    out.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
}

void write_stored_json(JsonWriter& out, std::string_view json) {
    std::string repaired;
    const auto valid = well_formed(json, repaired);
    out.RawValue(valid.data(), valid.size(),
                 json.starts_with('{') ? rapidjson::kObjectType : rapidjson::kArrayType);
}

void write_json(JsonWriter& out, const Json& value) {
    const auto text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The writer reads the type only to check a value at the root; these are members.
    out.RawValue(text.data(), text.size(), rapidjson::kObjectType);
}

}  // namespace quorvane::local_service

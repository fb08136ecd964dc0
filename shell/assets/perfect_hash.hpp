// The hash behind the asset table's lookup. The generator and the program must agree on it
// bit for bit, so it lives in one header that both include.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane::assets {

// FNV-1a with a seed folded in, then a murmur-style finaliser so that small seed changes
// scatter keys well enough for the displacement search to succeed quickly.
constexpr std::uint32_t hash_key(std::string_view key, std::uint32_t seed) noexcept {
    std::uint32_t h = 2166136261u ^ (seed * 0x9e3779b9u);
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

}  // namespace quorvane::assets

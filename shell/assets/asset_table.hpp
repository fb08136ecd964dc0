// The shape of a packed asset table: a hash-and-displace perfect hash over the file keys,
// and one blob that holds every file as its own Brotli stream.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvane::assets {

struct AssetRecord {
    std::string_view key;  // empty for an unused slot
    std::uint32_t offset;  // into the blob
    std::uint32_t size;    // compressed bytes
};

struct AssetTable {
    std::span<const std::uint32_t> displacements;  // one seed per first-level bucket
    std::span<const AssetRecord> slots;            // indexed by the second-level hash
    std::span<const std::uint8_t> blob;
};

// Finds the record for a key with one hash per level and one key comparison; no allocation.
const AssetRecord* find(const AssetTable& table, std::string_view key) noexcept;

}  // namespace quorvane::assets

// Build-time side of the asset store: compresses files and lays out the perfect-hash table.
// The generator writes the result as C++; tests use it directly to make small stores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "asset_table.hpp"

namespace quorvane::assets {

struct SourceFile {
    std::string key;  // "/index.html"
    std::vector<std::uint8_t> bytes;
};

struct PackedAssets {
    PackedAssets() = default;
    PackedAssets(PackedAssets&&) = default;
    PackedAssets& operator=(PackedAssets&&) = default;
    PackedAssets(const PackedAssets&) = delete;  // slots point into `keys`

    std::vector<std::string> keys;  // owns the strings the slots point at
    std::vector<std::uint32_t> displacements;
    std::vector<AssetRecord> slots;
    std::vector<std::uint8_t> blob;

    AssetTable table() const { return {displacements, slots, blob}; }
};

// Compresses every file as one Brotli stream (quality 0..11) and finds displacements so that
// each key has its own slot. Keys must be unique.
PackedAssets pack(const std::vector<SourceFile>& files, int quality = 11);

}  // namespace quorvane::assets

/*
 * Resolves a key with the same two hash levels the packer used, rejecting empty tables, unused or
 * mismatching slots, and records whose bytes would run past the blob.
 */
#include "asset_table.hpp"

#include "perfect_hash.hpp"

namespace quorvane::assets {

const AssetRecord* find(const AssetTable& table, std::string_view key) noexcept {
    if (table.displacements.empty() || table.slots.empty()) return nullptr;
    const auto bucket = hash_key(key, 0) % table.displacements.size();
    const auto slot = hash_key(key, table.displacements[bucket]) % table.slots.size();
    const AssetRecord& record = table.slots[slot];
    if (record.key.empty() || record.key != key) return nullptr;
    // Widened so the 32-bit sum cannot wrap.
    if (std::size_t{record.offset} + record.size > table.blob.size()) return nullptr;
    return &record;
}

}  // namespace quorvane::assets

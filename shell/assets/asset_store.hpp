// The embedded Client UI files: immutable, looked up by path, decompressed on every read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "asset_table.hpp"

namespace quorvane::assets {

class AssetStore {
public:
    explicit AssetStore(AssetTable table) noexcept : m_table(table) {}

    // The file's bytes, or nothing when the key is absent or its stream does not decompress.
    // Keys are export-relative paths with a leading "/", such as "/index.html".
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    bool contains(std::string_view key) const noexcept { return find(m_table, key) != nullptr; }

private:
    AssetTable m_table;
};

}  // namespace quorvane::assets

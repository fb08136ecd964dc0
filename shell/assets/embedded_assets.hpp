// The Client UI files compiled into this program (generated at build time).
#pragma once

#include <cstddef>

#include "asset_table.hpp"

namespace quorvane::assets {

AssetTable embedded_asset_table() noexcept;
std::size_t embedded_asset_count() noexcept;

}  // namespace quorvane::assets

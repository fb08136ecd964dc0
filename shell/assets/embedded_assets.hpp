// The Client UI files compiled into this program (generated at build time).
#pragma once

#include "asset_table.hpp"

namespace quorvane::assets {

AssetTable embedded_asset_table() noexcept;

}  // namespace quorvane::assets

// Time for AssetStore::get, which decompresses its entry anew on every call: on the largest
// embedded file, where that cost peaks, and on the start page, which every window load asks for.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "asset_store.hpp"
#include "embedded_assets.hpp"

namespace {

using quorvane::assets::AssetStore;
using quorvane::assets::embedded_asset_table;

const AssetStore& store() {
    static const AssetStore instance(embedded_asset_table());
    return instance;
}

// Largest by uncompressed size, that is what the decoder has to produce per call; with a
// suffix, the largest of that kind.
std::string largest_key(std::string_view suffix = "") {
    std::string largest;
    std::size_t largest_size = 0;
    for (const auto& record : embedded_asset_table().slots) {
        if (record.key.empty() || !record.key.ends_with(suffix)) continue;
        auto bytes = store().get(record.key);
        if (bytes && bytes->size() > largest_size) {
            largest_size = bytes->size();
            largest = record.key;
        }
    }
    return largest;
}

std::size_t compressed_size(std::string_view key) {
    for (const auto& record : embedded_asset_table().slots)
        if (record.key == key) return record.size;
    return 0;
}

void get_asset(benchmark::State& state, const std::string& key) {
    auto first = store().get(key);
    if (!first) {
        state.SkipWithError(("no entry " + key).c_str());
        return;
    }
    for (auto _ : state) {
        auto bytes = store().get(key);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(first->size()));
    state.counters["bytes"] = static_cast<double>(first->size());
    state.counters["compressed"] = static_cast<double>(compressed_size(key));
    state.SetLabel(key);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string largest = largest_key();
    benchmark::RegisterBenchmark("get/largest", get_asset, largest)->Unit(benchmark::kMicrosecond);
    // Fonts are stored nearly as they are; the script bundle is where decoding does real work.
    benchmark::RegisterBenchmark("get/largest.js", get_asset, largest_key(".js"))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("get/index.html", get_asset, std::string("/index.html"))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Size budgets of the Client UI that this program embeds, measured on the packed store itself:
// what the start page must fetch and run before it draws, and the whole store. Both figures are
// Brotli-compressed bytes as stored.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <set>
#include <string>

#include "asset_store.hpp"
#include "embedded_assets.hpp"
#include "packer.hpp"

namespace quorvane::assets {
namespace {

constexpr std::size_t k_start_script_budget = 120'000;
// The Markdown worker carries its own copy of the parser and the HTML entity table (a worker has
// no DOM to decode entities with), about 45 kB of the whole.
constexpr std::size_t k_store_budget = 420'000;

std::string text_of(const AssetStore& store, const std::string& key) {
    const auto bytes = store.get(key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Every script key matched by `pattern`'s first group, resolved against the folder of `from`.
std::vector<std::string> script_keys(const std::string& text, const std::regex& pattern,
                                     const std::string& from) {
    const std::string folder = from.substr(0, from.rfind('/') + 1);
    std::vector<std::string> keys;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        const std::string ref = (*it)[1];
        keys.push_back(ref.starts_with("./") ? folder + ref.substr(2) : ref);
    }
    return keys;
}

// The start page's scripts: its module scripts and preloads, and whatever they import statically.
// Imports inside `import(...)` load on demand and do not count.
std::set<std::string> start_page_scripts(const AssetStore& store) {
    static const std::regex html_ref(R"re(<(?:script|link)[^>]*(?:src|href)="(/[^"]+\.js)")re");
    static const std::regex static_import(R"re((?:\bfrom|\bimport)\s*["'](\./[^"']+\.js)["'])re");
    std::vector<std::string> pending = script_keys(text_of(store, "/index.html"), html_ref, "/");
    std::set<std::string> seen;
    while (!pending.empty()) {
        const std::string key = pending.back();
        pending.pop_back();
        if (!seen.insert(key).second) continue;
        for (auto& next : script_keys(text_of(store, key), static_import, key)) {
            pending.push_back(std::move(next));
        }
    }
    return seen;
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The measure itself: what counts as the start page's script, on a small store.
TEST(AssetBudget, StartPageScriptsAreTheEntryAndItsStaticImports) {
    const PackedAssets packed = pack(
        {
            {"/index.html",
             bytes(R"(<script type="module" crossorigin src="/assets/index.js"></script>)"
                   R"(<link rel="modulepreload" href="/assets/vendor.js">)")},
            {"/assets/index.js", bytes("import{a as b}from\"./vendor.js\";import\"./effects.js\";"
                                       "const p=()=>import(`./page.js`);")},
            {"/assets/vendor.js", bytes("import{c}from\"./index.js\";export const a=1;")},
            {"/assets/effects.js", bytes("document.title='';")},
            {"/assets/page.js", bytes("import{a}from\"./vendor.js\";import\"./page-only.js\";")},
            {"/assets/page-only.js", bytes("export{};")},
        },
        5);
    const std::set<std::string> expected = {"/assets/index.js", "/assets/vendor.js",
                                            "/assets/effects.js"};
    EXPECT_EQ(start_page_scripts(AssetStore(packed.table())), expected);
}

TEST(AssetBudget, StartPageScriptIsSmall) {
    const AssetTable table = embedded_asset_table();
    const AssetStore store(table);
    const auto scripts = start_page_scripts(store);
    ASSERT_FALSE(scripts.empty()) << "/index.html loads no script";

    std::size_t compressed = 0;
    for (const auto& key : scripts) {
        const AssetRecord* record = find(table, key);
        ASSERT_NE(record, nullptr) << key << " is referenced but not embedded";
        compressed += record->size;
        std::cout << "  start page script " << key << ": " << record->size << " bytes\n";
    }
    std::cout << "start page script: " << compressed << " bytes compressed in " << scripts.size()
              << " files (budget " << k_start_script_budget << ")\n";
    EXPECT_LE(compressed, k_start_script_budget);
}

TEST(AssetBudget, StoreIsSmall) {
    const AssetTable table = embedded_asset_table();
    std::size_t compressed = 0;
    std::size_t files = 0;
    for (const AssetRecord& record : table.slots) {
        if (record.key.empty()) continue;
        compressed += record.size;
        ++files;
    }
    std::cout << "embedded store: " << compressed << " bytes compressed in " << files
              << " files (budget " << k_store_budget << ")\n";
    EXPECT_LE(compressed, k_store_budget);
}

}  // namespace
}  // namespace quorvane::assets

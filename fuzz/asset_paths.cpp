// Asset path resolution reads every URL the web view asks the embedded origin for: the path
// is cut from the URL, percent-decoded, tried as several store keys, and the answer typed from
// its bytes and name. Input: the requested URL (also sniffed as if it were a file's bytes).
#include <asset_paths.hpp>
#include <asset_response.hpp>
#include <cstddef>
#include <cstdint>
#include <packer.hpp>
#include <span>
#include <string>
#include <string_view>

#include "require.hpp"

using quorvane::fuzz::require;
namespace assets = quorvane::assets;

namespace {

constexpr std::string_view k_origin = "app://localhost";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A few files as the export has them, so that lookups hit as well as miss.
const std::vector<assets::SourceFile>& files() {
    static const std::vector<assets::SourceFile> files = {
        {"/index.html", bytes("<!DOCTYPE html><title>start</title>")},
        {"/calendar.html", bytes("<html><title>calendar</title>")},
        {"/topic/[id].html", bytes("<html><title>topic</title>")},
        {"/help/index.html", bytes("<html><title>help</title>")},
        {"/logo.png", bytes("\x89PNG\r\n\x1a\n....")},
        {"/globe.svg", bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")},
        {"/_static/app.js", bytes("console.log(1)")},
    };
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const assets::PackedAssets packed = assets::pack(files(), 0);
    static const assets::AssetStore store(packed.table());
    const std::string_view url(reinterpret_cast<const char*>(data), size);

    const std::string path = assets::request_path(url, k_origin);
    require(path.empty() || path.front() == '/', "a request path is empty or starts with /");
    const auto keys = assets::candidate_keys(path);
    require(!keys.empty() && keys.back() == "/index.html", "the start page is the last resort");
    for (const auto& key : keys) require(key.starts_with('/'), "every key starts with /");

    // A store with a start page answers every URL with one of its files.
    const auto answer = assets::respond_with_asset(store, url, k_origin);
    require(answer.status == 200, "a store with a start page always answers 200");
    bool known = false;
    for (const auto& file : files()) known = known || file.bytes == answer.body;
    require(known, "the answer is one of the store's files");
    require(!answer.content_type.empty(), "every answer is typed");

    require(!assets::content_type(path, std::span(data, size)).empty(), "any bytes are typed");
    return 0;
}

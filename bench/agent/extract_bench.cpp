// The agent's extractor over the benchmark's pages: prints {"texts": {page: text},
// "pages_per_second": n, "pages_per_cpu_second": n} like readability.mjs does, on one thread,
// measured over `rounds` passes after one unmeasured pass.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "web/extractor.hpp"

namespace web = quorvane::local_service::web;

namespace {

struct Page {
    std::string name, bytes;
};

std::string extract(const Page& page) {
    // Servers often send no charset; the page's own <meta> says it then.
    const auto article =
        web::extract_article(page.bytes, "text/html", "https://bench.example/" + page.name);
    return article ? article->text : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: extract_bench <corpus folder> [rounds]\n";
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::vector<Page> pages;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".html") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        pages.push_back({entry.path().filename().string(), bytes.str()});
    }
    std::sort(pages.begin(), pages.end(),
              [](const Page& a, const Page& b) { return a.name < b.name; });
    nlohmann::json texts = nlohmann::json::object();
    for (const auto& page : pages) texts[page.name] = extract(page);
    const auto start = std::chrono::steady_clock::now();
    const auto cpu_start = std::clock();
    std::size_t total_chars = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& page : pages) total_chars += extract(page).size();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double cpu_seconds =
        static_cast<double>(std::clock() - cpu_start) / static_cast<double>(CLOCKS_PER_SEC);
    const double extracted = static_cast<double>(rounds) * static_cast<double>(pages.size());
    const nlohmann::json result = {{"texts", texts},
                                   {"pages_per_second", extracted / seconds.count()},
                                   {"pages_per_cpu_second", extracted / cpu_seconds},
                                   {"chars", total_chars}};
    std::cout << result.dump() << "\n";
    return 0;
}

// GET /s2/favicons?domain=…&sz=…: the favicon service's path, answered offline with a letter
// tile drawn for the domain, so that pages built against the local service show site icons
// without reaching the internet.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

#include "services.hpp"

namespace quorvane::local_service {
namespace {

// The tile's first letter or digit of the domain, without a leading "www.".
char tile_letter(std::string_view domain) {
    if (domain.starts_with("www.")) domain.remove_prefix(4);
    const auto found = std::ranges::find_if(
        domain, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    return found == domain.end()
               ? '?'
               : static_cast<char>(std::toupper(static_cast<unsigned char>(*found)));
}

// One colour per domain, always the same for the same domain.
std::string_view tile_colour(std::string_view domain) {
    static constexpr std::array k_colours = {"#155dfc", "#00a544", "#9810fa", "#dd7400",
                                             "#e40014", "#1447e6", "#4a5565", "#193cb8"};
    std::size_t hash = 0;
    for (const char c : domain) hash = hash * 31 + static_cast<unsigned char>(c);
    return k_colours[hash % k_colours.size()];
}

int tile_size(const std::string& text) {
    int size = 32;
    std::from_chars(text.data(), text.data() + text.size(), size);
    return std::clamp(size, 16, 256);
}

std::string letter_tile_svg(std::string_view domain, int size) {
    const auto side = std::to_string(size);
    // Only a letter or digit is drawn, so nothing of the domain needs escaping.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side +
           "\" viewBox=\"0 0 16 16\"><rect width=\"16\" height=\"16\" rx=\"3\" fill=\"" +
           std::string(tile_colour(domain)) +
           "\"/><text x=\"8\" y=\"12\" font-family=\"sans-serif\" font-size=\"11\" "
           "font-weight=\"bold\" text-anchor=\"middle\" fill=\"#fff\">" +
           std::string(1, tile_letter(domain)) + "</text></svg>";
}

}  // namespace

void add_favicon_route(httplib::Server& server) {
    server.Get("/s2/favicons", [](const httplib::Request& req, httplib::Response& res) {
        const auto domain = req.get_param_value("domain");
        if (domain.empty()) {
            res.status = 400;
            res.set_content("domain is required\n", "text/plain; charset=utf-8");
            return;
        }
        res.set_header("Cache-Control", "public, max-age=86400");
        // Pages of the desktop program's own origin load it too.
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_content(letter_tile_svg(domain, tile_size(req.get_param_value("sz"))),
                        "image/svg+xml");
    });
}

}  // namespace quorvane::local_service

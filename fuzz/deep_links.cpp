// The deep-link batch parser reads the texts a launch hands over (the system's URLs, or any
// arguments a second launch was given). Input: the texts, one per line.
#include <cstddef>
#include <cstdint>
#include <deep_links.hpp>
#include <string>
#include <string_view>
#include <urls.hpp>
#include <vector>

#include "require.hpp"

using quorvane::fuzz::require;
namespace shell = quorvane::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> texts;
    for (std::size_t start = 0; start <= input.size();) {
        const auto end = std::min(input.find('\n', start), input.size());
        texts.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }

    const auto urls = shell::parse_deep_link_batch(texts);
    require(urls.size() <= texts.size(), "a batch never grows");
    // The kept URLs are the parsable texts in their order, each in its serialised form, which
    // reads back as itself.
    std::size_t next = 0;
    for (const auto& text : texts) {
        const auto url = shell::normalised_url(text);
        if (!url) continue;
        require(next < urls.size() && urls[next] == *url, "every parsable text is kept in order");
        require(shell::normalised_url(*url) == url, "a serialised URL reads back as itself");
        ++next;
    }
    require(next == urls.size(), "nothing but the parsable texts is kept");
    return 0;
}

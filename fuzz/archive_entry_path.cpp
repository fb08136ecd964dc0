// The archive entry path filter decides where an entry of a downloaded package lands: whatever
// the name in the archive, the result must stay below the extraction directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "extract.hpp"
#include "require.hpp"

using quorvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Archive names are C strings: the filter sees the input up to its first NUL.
    const std::string name(reinterpret_cast<const char*>(data), size);
    const auto path = quorvane::update::path_below_top(name.c_str());
    if (!path) return 0;
    require(!path->starts_with('/'), "the path is relative");
    std::string_view rest = *path;
    while (!path->empty()) {
        const auto slash = rest.find('/');
        const auto part = rest.substr(0, slash);
        require(!part.empty() && part != "." && part != "..", "no empty, . or .. component");
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return 0;
}

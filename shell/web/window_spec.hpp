// How a window of the program looks when it opens; the compiled-in configuration lists them.
#pragma once

#include <string>

namespace quorvane::shell {

struct WindowSpec {
    std::string label;
    std::string title;
    std::string start_page;  // resolved in the asset store
    int width;
    int height;
    bool resizable;
};

}  // namespace quorvane::shell

// What a harness checks beyond "no crash": a broken promise of the parser stops the run like a
// crash does, so the fuzzer keeps the input that shows it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quorvane::fuzz {

inline void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

}  // namespace quorvane::fuzz

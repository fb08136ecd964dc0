// The error value of every fallible operation: an HTTP status and the `detail` text that the
// service sends back in its error body.
#pragma once

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace quorvane::local_service {

struct Error {
    int status = 500;
    std::string detail;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(int status, std::string detail) {
    return tl::unexpected(Error{status, std::move(detail)});
}

inline tl::unexpected<Error> not_found(std::string what = "Topic not found") {
    return fail(404, std::move(what));
}

inline tl::unexpected<Error> unprocessable(std::string detail) {
    return fail(422, std::move(detail));
}

}  // namespace quorvane::local_service

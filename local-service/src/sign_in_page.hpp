// The HTML of the development sign-in page and of its refusal page.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorvane::local_service {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// A page with one button that posts the fields back; every value is escaped.
std::string sign_in_page(const FormFields& fields, const std::string& user_name);

std::string error_page(const std::string& reason);

}  // namespace quorvane::local_service

// Users and their bearer tokens. Tokens are random and stored only as their hash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "topics.hpp"

namespace quorvane::local_service {

struct User {
    UserId id = 0;
    std::string email;
    std::string name;
    std::optional<std::string> picture;
};

// Who the sign-in page vouches for.
struct Identity {
    std::string email;
    std::string name;
};

struct Session {
    std::string access_token;
    User user;
};

// The `User` record: {id, name, email, picture?}.
Json to_json(const User& user);

// Finds or creates the user (a new one gets the demo data set) and issues a fresh token.
Session sign_in(Database& db, const Identity& identity);

std::optional<User> user_for_token(Database& db, std::string_view token);

}  // namespace quorvane::local_service

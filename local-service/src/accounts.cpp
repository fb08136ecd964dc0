/*
 * Signs users in by email and maps bearer tokens back to users. sign_in finds or inserts the user,
 * then stores only the hash of a fresh random token and returns the plain token once in the
 * Session. user_for_token hashes the presented token with the same hash_secret and joins tokens to
 * users, so a token works for as long as its hash row exists.
 */
#include "accounts.hpp"

#include "clock.hpp"
#include "demo_data.hpp"
#include "secrets.hpp"

namespace quorvane::local_service {
namespace {

// Expects the columns in the order id, email, name, picture, as both queries select them.
User read_user(const Statement& row) {
    return User{row.int64(0), row.text(1), row.text(2), row.optional_text(3)};
}

User find_or_create(Database& db, const Identity& identity) {
    auto row =
        db.query("SELECT id, email, name, picture FROM users WHERE email = ?", identity.email);
    if (row.step()) return read_user(row);
    db.run("INSERT INTO users (email, name) VALUES (?, ?)", identity.email, identity.name);
    User user{db.last_insert_id(), identity.email, identity.name, std::nullopt};
    seed_demo_data(db, user.id, now_seconds());
    return user;
}

}  // namespace

Json to_json(const User& user) {
    Json record{{"id", user.id}, {"name", user.name}, {"email", user.email}};
    if (user.picture) record["picture"] = *user.picture;
    return record;
}

Session sign_in(Database& db, const Identity& identity) {
    auto user = find_or_create(db, identity);
    auto token = random_secret();
    const auto hash = hash_secret(token);
    db.run("INSERT INTO tokens (hash, user_id) VALUES (?, ?)", Blob(hash), user.id);
    return Session{std::move(token), std::move(user)};
}

std::optional<User> user_for_token(Database& db, std::string_view token) {
    const auto hash = hash_secret(token);
    auto row = db.query(
        "SELECT u.id, u.email, u.name, u.picture FROM tokens t JOIN users u ON u.id = t.user_id "
        "WHERE t.hash = ?",
        Blob(hash));
    if (!row.step()) return std::nullopt;
    return read_user(row);
}

}  // namespace quorvane::local_service

// A thin RAII layer over SQLite: connections, prepared statements with bound parameters, and
// transactions that roll back unless committed. Failures here are unexpected (I/O, a busy
// database past its timeout, a broken statement), so they throw and end the request with 500.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane::local_service {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Blob = std::span<const unsigned char>;

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Binds the arguments to parameters 1..n in order.
    template <typename... Args>
    Statement& bind(const Args&... args) {
        int index = 0;
        (bind_one(++index, args), ...);
        return *this;
    }

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    [[nodiscard]] bool is_null(int column) const;
    [[nodiscard]] std::int64_t int64(int column) const;
    [[nodiscard]] std::string text(int column) const;
    // The text without a copy; valid until the next step.
    [[nodiscard]] std::string_view view(int column) const;
    [[nodiscard]] std::optional<std::string> optional_text(int column) const;
    [[nodiscard]] std::optional<std::int64_t> optional_int64(int column) const;

private:
    void bind_one(int index, std::int64_t value);
    void bind_one(int index, int value) { bind_one(index, std::int64_t{value}); }
    void bind_one(int index, bool value) { bind_one(index, std::int64_t{value ? 1 : 0}); }
    void bind_one(int index, std::string_view value);
    void bind_one(int index, const std::string& value) { bind_one(index, std::string_view{value}); }
    void bind_one(int index, const char* value) { bind_one(index, std::string_view{value}); }
    void bind_one(int index, Blob value);
    void bind_one(int index, std::nullptr_t);
    template <typename T>
    void bind_one(int index, const std::optional<T>& value) {
        if (value) {
            bind_one(index, *value);
        } else {
            bind_one(index, nullptr);
        }
    }
    void check(int rc) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class Database {
public:
    // Opens (creating when needed) the database file with WAL journaling, foreign keys and a
    // busy timeout, so that request threads and agent threads can share it.
    static Database open(const std::filesystem::path& file);

    Database(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database& operator=(Database&&) = delete;
    ~Database();

    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    template <typename... Args>
    Statement query(std::string_view sql, const Args&... args) {
        Statement statement(m_db, sql);
        statement.bind(args...);
        return statement;
    }
    template <typename... Args>
    void run(std::string_view sql, const Args&... args) {
        query(sql, args...).run();
    }
    void exec(const char* sql);
    [[nodiscard]] std::int64_t last_insert_id() const;
    [[nodiscard]] int changes() const;

private:
    explicit Database(sqlite3* db) : m_db(db) {}
    sqlite3* m_db;
};

enum class TxMode { read, write };

// One transaction per request: everything a request writes commits together or not at all.
// Writers take the write lock up front (BEGIN IMMEDIATE) so that two writers never deadlock
// on a lock upgrade; the busy timeout then makes the second one wait.
class Transaction {
public:
    Transaction(Database& db, TxMode mode);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Database& m_db;
    bool m_open = true;
};

}  // namespace quorvane::local_service

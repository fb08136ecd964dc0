/*
 * Implements the SQLite wrappers, turning each failing SQLite call into a SqliteError that carries
 * the step name and the connection's sqlite3_errmsg. Statement owns one prepared statement and
 * finalizes it on destruction. Database owns one connection, which open configures for WAL, full
 * sync, foreign keys and a busy wait. Transaction issues BEGIN when constructed and ROLLBACK when
 * destroyed unless commit ran.
 */
#include "sqlite.hpp"

#include <utility>

namespace quorvane::local_service {
namespace {

// How long a call waits on a locked database before failing with SQLITE_BUSY.
constexpr int k_busy_timeout_ms = 5000;

[[noreturn]] void throw_error(sqlite3* db, std::string_view what) {
    throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    // The length is passed explicitly, so the SQL needs no terminating NUL and a slice of a larger
    // string works.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) !=
        SQLITE_OK) {
        throw_error(db, "prepare");
    }
}

// The moved-from statement keeps m_db but gets a null m_stmt, which sqlite3_finalize accepts as a
// no-op.
Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) throw_error(m_db, "bind");
}

void Statement::bind_one(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void Statement::bind_one(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the caller's buffer may go
    // away before step.
    check(sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

void Statement::bind_one(int index, Blob value) {
    check(sqlite3_bind_blob64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

void Statement::bind_one(int index, std::nullptr_t) { check(sqlite3_bind_null(m_stmt, index)); }

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other code, such as SQLITE_BUSY after the timeout or a constraint failure, throws;
    // throw_error is noreturn, so no return is needed after it.
    throw_error(m_db, "step");
}

void Statement::run() {
    while (step()) {
    }
}

bool Statement::is_null(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string Statement::text(int column) const { return std::string(view(column)); }

std::string_view Statement::view(int column) const {
    const auto* data = sqlite3_column_text(m_stmt, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
    // A NULL column gives a null pointer, which becomes an empty view, so text() cannot tell NULL
    // from ''; is_null can.
    return data ? std::string_view(reinterpret_cast<const char*>(data), size) : std::string_view();
}

std::optional<std::string> Statement::optional_text(int column) const {
    if (is_null(column)) return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Statement::optional_int64(int column) const {
    if (is_null(column)) return std::nullopt;
    return int64(column);
}

Database Database::open(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before the result check, so whatever handle SQLite returned is closed
    // by the destructor when the throw below leaves.
    Database db(handle);
    if (rc != SQLITE_OK) throw_error(handle, "open " + file.string());
    sqlite3_busy_timeout(handle, k_busy_timeout_ms);
    db.exec("PRAGMA journal_mode = WAL");
    // FULL syncs the WAL on every commit: a committed request survives a power cut, not only a
    // killed process.
    db.exec("PRAGMA synchronous = FULL");
    // SQLite keeps foreign keys off by default and per connection, so every open must set this for
    // the cascading deletes to happen.
    db.exec("PRAGMA foreign_keys = ON");
    return db;
}

Database::Database(Database&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

Database::~Database() { sqlite3_close_v2(m_db); }

void Database::exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw_error(m_db, sql);
}

std::int64_t Database::last_insert_id() const { return sqlite3_last_insert_rowid(m_db); }

int Database::changes() const { return sqlite3_changes(m_db); }

Transaction::Transaction(Database& db, TxMode mode) : m_db(db) {
    // Plain BEGIN is deferred and takes no lock until the first read.
    m_db.exec(mode == TxMode::write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (m_open) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const SqliteError&) {
            // The connection is closed right after; SQLite rolls back on close anyway.
        }
    }
}

void Transaction::commit() {
    m_db.exec("COMMIT");
    // m_open is cleared only after COMMIT succeeds, so a commit that throws still leaves the
    // destructor to roll back.
    m_open = false;
}

}  // namespace quorvane::local_service

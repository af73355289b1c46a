/*
 * Keeps feedback posts as rows of one SQLite table, over a single connection that the object owns.
 * The constructor opens the file and makes the table, or throws; from then on a public call takes
 * the mutex, prepares a statement, runs it and copies the results out. After construction,
 * failures show up in the return values and not as exceptions.
 */
#include "services/FeedbackStore.h"

#include <sqlite3.h>

#include <mutex>
#include <stdexcept>

namespace costume {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS feedback ("
    " id INTEGER PRIMARY KEY,"
    " ip_address TEXT NOT NULL,"
    " rating TEXT NOT NULL,"
    " message TEXT NOT NULL,"
    " received_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')))";

// Another connection (the costume store's) may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 5000;

// A NULL column gives an empty string. The text is fetched before the byte count because fetching
// may convert the value, and the count then matches the converted text; using it also keeps zero
// bytes inside the text.
std::string Column(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Owns one prepared statement for a scope. A null raw means that preparing failed, so callers test
// it before use; finalizing null does nothing. Copying is deleted because two owners would
// finalize the same statement twice.
struct Statement {
    sqlite3_stmt* raw = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) raw = nullptr;
    }
    ~Statement() { sqlite3_finalize(raw); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool BindText(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the value need not outlive the call.
        return sqlite3_bind_text(raw, index, value.data(), static_cast<int>(value.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
};

}  // namespace

struct FeedbackStore::Impl {
    sqlite3* db = nullptr;
    mutable std::mutex mutex;
};

FeedbackStore::FeedbackStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
    if (sqlite3_open_v2(path.c_str(), &impl_->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and must be closed.
        // The message is copied first, and the close happens here because the destructor does not
        // run when a constructor throws.
        const std::string why = impl_->db ? sqlite3_errmsg(impl_->db) : "out of memory";
        sqlite3_close(impl_->db);
        throw std::runtime_error("feedback store: cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(impl_->db, kBusyTimeoutMs);
    char* error = nullptr;
    if (sqlite3_exec(impl_->db, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(impl_->db);
        throw std::runtime_error("feedback store: cannot create the table: " + why);
    }
}

FeedbackStore::~FeedbackStore() {
    sqlite3_close(impl_->db);
}

std::optional<std::int64_t> FeedbackStore::Add(const std::string& ipAddress, const std::string& rating,
                                               const std::string& message) {
    // Held until the row id is read: the id belongs to the connection, so another Add in between
    // would replace it.
    std::lock_guard lock(impl_->mutex);
    Statement insert(impl_->db, "INSERT INTO feedback (ip_address, rating, message) VALUES (?, ?, ?)");
    if (!insert.raw || !insert.BindText(1, ipAddress) || !insert.BindText(2, rating) ||
        !insert.BindText(3, message))
        return std::nullopt;
    // An insert returns no rows, so success is SQLITE_DONE. A write lock held elsewhere beyond the
    // busy timeout ends here as nothing.
    if (sqlite3_step(insert.raw) != SQLITE_DONE) return std::nullopt;
    return sqlite3_last_insert_rowid(impl_->db);
}

std::vector<FeedbackEntry> FeedbackStore::All() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<FeedbackEntry> out;
    Statement select(impl_->db,
                     "SELECT id, ip_address, rating, message, received_at FROM feedback ORDER BY id");
    if (!select.raw) return out;
    // Result columns count from 0, while the bound parameters in Add count from 1.
    while (sqlite3_step(select.raw) == SQLITE_ROW) {
        FeedbackEntry entry;
        entry.id = sqlite3_column_int64(select.raw, 0);
        entry.ipAddress = Column(select.raw, 1);
        entry.rating = Column(select.raw, 2);
        entry.message = Column(select.raw, 3);
        entry.receivedAt = Column(select.raw, 4);
        out.push_back(std::move(entry));
    }
    return out;
}

std::size_t FeedbackStore::Count() const {
    std::lock_guard lock(impl_->mutex);
    Statement count(impl_->db, "SELECT COUNT(*) FROM feedback");
    if (!count.raw || sqlite3_step(count.raw) != SQLITE_ROW) return 0;
    return static_cast<std::size_t>(sqlite3_column_int64(count.raw, 0));
}

}  // namespace costume

#include "services/CostumeStore.h"

#include <sqlite3.h>

#include <array>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "services/SecretDigest.h"

namespace costume {

namespace {

constexpr int kSchemaVersion = 1;
constexpr std::string_view kDemoUserName = "demo";

// A macro and not a constant, because the SQL below is built by joining adjacent string literals.
// SQLite's 'now' is in UTC, which is what the trailing Z states.
#define COSTUME_NOW "strftime('%Y-%m-%dT%H:%M:%SZ','now')"

// IF NOT EXISTS leaves a table that is already in the file untouched, so editing a column here
// changes new files only. The UNIQUE pairs on equipped_items and on the wallets key are also the
// conflict targets of the upserts below; without them those statements would not compile.
constexpr std::array<std::string_view, 5> kSchema = {
    "CREATE TABLE IF NOT EXISTS users ("
    " id INTEGER PRIMARY KEY,"
    " name TEXT NOT NULL UNIQUE,"
    " token_sha256 TEXT NOT NULL UNIQUE,"
    " created_at TEXT NOT NULL DEFAULT (" COSTUME_NOW "))",

    "CREATE TABLE IF NOT EXISTS equipments ("
    " equipment_id INTEGER PRIMARY KEY,"
    " character_id INTEGER NOT NULL,"
    " equipment_type_id INTEGER NOT NULL,"
    " equipment_part_id INTEGER NOT NULL,"
    " equipment_product_id INTEGER NOT NULL UNIQUE,"
    " part_name TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " created_at TEXT NOT NULL DEFAULT (" COSTUME_NOW
    "),"
    " updated_at TEXT NOT NULL DEFAULT (" COSTUME_NOW "))",

    "CREATE TABLE IF NOT EXISTS wallets ("
    " user_id INTEGER NOT NULL REFERENCES users(id),"
    " currency_type_id INTEGER NOT NULL,"
    " balance INTEGER NOT NULL CHECK (balance >= 0),"
    " PRIMARY KEY (user_id, currency_type_id))",

    "CREATE TABLE IF NOT EXISTS equipped_items ("
    " id INTEGER PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id),"
    " character_id INTEGER NOT NULL,"
    " equipment_id INTEGER NOT NULL REFERENCES equipments(equipment_id),"
    " equipment_type_id INTEGER NOT NULL,"
    " equipment_part_id INTEGER NOT NULL,"
    " created_at TEXT NOT NULL DEFAULT (" COSTUME_NOW
    "),"
    " updated_at TEXT NOT NULL DEFAULT (" COSTUME_NOW
    "),"
    " UNIQUE (user_id, character_id))",

    "CREATE TABLE IF NOT EXISTS purchases ("
    " id INTEGER PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id),"
    " equipment_id INTEGER NOT NULL REFERENCES equipments(equipment_id),"
    " product_id INTEGER NOT NULL,"
    " currency_value INTEGER NOT NULL,"
    " currency_type_id INTEGER NOT NULL,"
    " status_id INTEGER NOT NULL,"
    " obtained_type_id INTEGER NOT NULL,"
    " created_at TEXT NOT NULL DEFAULT (" COSTUME_NOW
    "),"
    " updated_at TEXT NOT NULL DEFAULT (" COSTUME_NOW
    "),"
    " UNIQUE (user_id, equipment_id))",
};

// The costumes the module knows: equipment ids 2..10 select a costume, 1 stands for the default one.
// Every item is a whole costume (type 1, part 1) of the companion (character 1) sold as the product of
// the same number.
struct CatalogueSeed {
    std::int64_t equipmentId;
    std::string_view name;
};
// Keep the array size equal to the number of rows: a larger size would add entries with id 0 and
// an empty name, which the constructor would then insert as equipment.
constexpr std::array<CatalogueSeed, 10> kCatalogue = {{
    {1, "default"},
    {2, "tomato"},
    {3, "brocoli"},
    {4, "cat"},
    {5, "cowboy"},
    {6, "knight"},
    {7, "archer"},
    {8, "wizard"},
    {9, "ninja"},
    {10, "viking"},
}};
constexpr std::int64_t kCompanionCharacter = 1;
constexpr std::int64_t kCostumeType = 1;
constexpr std::int64_t kWholeBodyPart = 1;
constexpr std::string_view kWholeBodyPartName = "body";
// Must stay among the seeded ids, since SeedDemoUser equips it and the foreign key to equipments
// rejects an id that has no row.
constexpr std::int64_t kDefaultEquipment = 1;

constexpr std::string_view kInsertEquipment =
    "INSERT OR IGNORE INTO equipments (equipment_id, character_id, equipment_type_id, equipment_part_id,"
    " equipment_product_id, part_name, name) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollback = "ROLLBACK";
constexpr std::string_view kFindUserByName = "SELECT id FROM users WHERE name = ?";
constexpr std::string_view kFindUserByToken = "SELECT id FROM users WHERE token_sha256 = ?";
constexpr std::string_view kInsertUser = "INSERT INTO users (name, token_sha256) VALUES (?, ?)";
constexpr std::string_view kUpdateUserToken = "UPDATE users SET token_sha256 = ? WHERE id = ?";
// The result columns are read by position in Catalogue, so a change to their order here needs the
// same change there.
constexpr std::string_view kSelectCatalogue =
    "SELECT equipment_id, character_id, equipment_type_id, equipment_part_id, created_at, updated_at,"
    " equipment_product_id, part_name, name FROM equipments ORDER BY equipment_id";
constexpr std::string_view kEquipmentExists = "SELECT 1 FROM equipments WHERE equipment_id = ?";
constexpr std::string_view kEquipmentOfProduct =
    "SELECT equipment_id FROM equipments WHERE equipment_product_id = ?";
constexpr std::string_view kSelectBalances =
    "SELECT currency_type_id, balance FROM wallets WHERE user_id = ? ORDER BY currency_type_id";
constexpr std::string_view kSelectBalance =
    "SELECT balance FROM wallets WHERE user_id = ? AND currency_type_id = ?";
// Writes an absolute balance, not a difference: callers read the old value and compute the new one
// inside the same transaction. "excluded" is the row the INSERT tried to add, so one statement
// covers both a missing and an existing wallet row.
constexpr std::string_view kSetBalance =
    "INSERT INTO wallets (user_id, currency_type_id, balance) VALUES (?, ?, ?)"
    " ON CONFLICT (user_id, currency_type_id) DO UPDATE SET balance = excluded.balance";
// This statement and the next must list the same eleven columns in the same order, because
// ReadEquipped decodes rows of both by position.
constexpr std::string_view kSelectEquipped =
    "SELECT e.id, e.user_id, e.character_id, e.equipment_id, e.equipment_type_id, e.equipment_part_id,"
    " e.created_at, e.updated_at, q.equipment_product_id, q.part_name, q.name"
    " FROM equipped_items e JOIN equipments q ON q.equipment_id = e.equipment_id"
    " WHERE e.user_id = ? ORDER BY e.character_id";
constexpr std::string_view kSelectEquippedOfCharacter =
    "SELECT e.id, e.user_id, e.character_id, e.equipment_id, e.equipment_type_id, e.equipment_part_id,"
    " e.created_at, e.updated_at, q.equipment_product_id, q.part_name, q.name"
    " FROM equipped_items e JOIN equipments q ON q.equipment_id = e.equipment_id"
    " WHERE e.user_id = ? AND e.character_id = ?";
// Equipping again for the same user and character updates the existing row, so its id and
// created_at stay and only updated_at moves. That column is set by hand because a DEFAULT applies
// to inserts alone.
constexpr std::string_view kSetEquipped =
    "INSERT INTO equipped_items (user_id, character_id, equipment_id, equipment_type_id, equipment_part_id)"
    " VALUES (?, ?, ?, ?, ?) ON CONFLICT (user_id, character_id) DO UPDATE SET"
    " equipment_id = excluded.equipment_id, equipment_type_id = excluded.equipment_type_id,"
    " equipment_part_id = excluded.equipment_part_id, updated_at = " COSTUME_NOW;
// Shares its six columns and their order with the next statement; ReadPurchase decodes both by
// position.
constexpr std::string_view kSelectPurchases =
    "SELECT id, user_id, equipment_id, obtained_type_id, created_at, updated_at FROM purchases"
    " WHERE user_id = ? ORDER BY id";
constexpr std::string_view kSelectPurchase =
    "SELECT id, user_id, equipment_id, obtained_type_id, created_at, updated_at FROM purchases"
    " WHERE user_id = ? AND equipment_id = ?";
constexpr std::string_view kInsertPurchase =
    "INSERT INTO purchases (user_id, equipment_id, product_id, currency_value, currency_type_id, status_id,"
    " obtained_type_id) VALUES (?, ?, ?, ?, ?, ?, ?)";

#undef COSTUME_NOW

// Prepared once at open, so a file with an incompatible schema is refused there and not mid-request.
constexpr std::string_view kCachedStatements[] = {
    kInsertEquipment,           kBegin,          kCommit,          kRollback,        kFindUserByName,
    kFindUserByToken,           kInsertUser,     kUpdateUserToken, kSelectCatalogue, kEquipmentExists,
    kEquipmentOfProduct,        kSelectBalances, kSelectBalance,   kSetBalance,      kSelectEquipped,
    kSelectEquippedOfCharacter, kSetEquipped,    kSelectPurchases, kSelectPurchase,  kInsertPurchase,
};

bool IsKnownCurrency(std::int64_t type) {
    return type == kCoins || type == kGems;
}

// One use of a cached prepared statement: binds in order, steps, and resets the statement when it ends.
class Query {
public:
    Query(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    // The statement outlives this object in the cache, so it must be handed back ready for reuse.
    // Without the reset the next bind would fail with a misuse error and an unfinished SELECT
    // would hold its read open. A reset alone keeps the old parameter values, hence the separate
    // clearing.
    ~Query() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Parameters are numbered from 1 and index_ starts at 0, so it is raised before use: the first
    // Bind fills parameter 1, the second parameter 2. Calls must therefore follow the order of the
    // question marks in the SQL.
    Query& Bind(std::int64_t value) {
        Check(sqlite3_bind_int64(stmt_, ++index_, value));
        return *this;
    }
    Query& Bind(std::string_view value) {
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the viewed string need
        // not live until the statement is stepped.
        Check(sqlite3_bind_text(stmt_, ++index_, value.data(), static_cast<int>(value.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is available.
    bool Next() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // Neither a row nor the end, so rc is an error such as a constraint violation or a busy
        // file, and Check throws.
        Check(rc);
        return false;
    }
    void Run() {
        // An INSERT or UPDATE does its work in the first step, which already reports the end; the
        // loop also drains a statement that yields rows.
        while (Next()) {
        }
    }
    // Columns are numbered from 0, unlike parameters. Valid only after Next has returned true and
    // before the next step.
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(stmt_, column);
        // SQL NULL arrives as a null pointer and becomes an empty string. The byte count is asked
        // for after the text, so that it measures the UTF-8 form just fetched and keeps embedded
        // zero bytes.
        if (text == nullptr) return {};
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }

private:
    void Check(int rc) const {
        // sqlite3_errmsg describes the latest call on the connection, so the check has to follow
        // the failing call directly.
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("costume store: ") + sqlite3_errmsg(db_));
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int index_ = 0;
};

// The connection and its statement cache, keyed by the statement text.
class Connection {
public:
    explicit Connection(const std::string& path) {
        // NOMUTEX turns off SQLite's own locking of the connection, which makes CostumeStore's
        // mutex the only thing keeping two threads off it.
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // The message is copied before the close because its text belongs to the connection.
            // SQLite usually hands back a handle even when opening fails, and that handle must
            // still be closed; it is null only when none could be allocated.
            std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw std::runtime_error("costume store: cannot open " + path + ": " + message);
        }
        sqlite3_extended_result_codes(db_, 1);
        // Waits up to about 2000 ms for a lock held by another connection to the file before a
        // statement fails as busy.
        sqlite3_busy_timeout(db_, 2000);
    }
    ~Connection() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalised ones, and the handle would leak.
        for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Returning the non-copyable Query works because it is built directly in the caller. A chained
    // c.Use(...).Bind(...).Run() keeps it until the end of the full expression, then resets the
    // statement. Two live Query objects over the same SQL would share one statement and disturb
    // each other, so callers confine them to small blocks.
    Query Use(std::string_view sql) { return Query(db_, Prepare(sql)); }

    // A statement used once (schema, pragmas): prepared, stepped to the end, finalised.
    void RunOnce(std::string_view sql) {
        sqlite3_stmt* stmt = Compile(sql);
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) Fail();
    }
    std::int64_t IntOnce(std::string_view sql) {
        sqlite3_stmt* stmt = Compile(sql);
        const int rc = sqlite3_step(stmt);
        // The value is read before finalising, which would invalidate it. A statement that ends
        // without a row yields 0.
        const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
        return value;
    }

    // The map compares the text, not the pointer, but stores only a view of it. Pass nothing but
    // SQL that lives as long as the connection; a temporary string, as the constructor builds for
    // user_version, has to go through RunOnce.
    sqlite3_stmt* Prepare(std::string_view sql) {
        if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
        sqlite3_stmt* stmt = Compile(sql);
        cache_.emplace(sql, stmt);
        return stmt;
    }

    std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

private:
    sqlite3_stmt* Compile(std::string_view sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            Fail();
        }
        return stmt;
    }
    [[noreturn]] void Fail() const {
        throw std::runtime_error(std::string("costume store: ") + sqlite3_errmsg(db_));
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string_view, sqlite3_stmt*> cache_;  // keys are the constants above
};

// Rolls back unless committed, so an early return or an exception leaves the file unchanged.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so what the operation reads cannot be changed
    // by another connection before it writes. Transactions do not nest: a second BEGIN on the
    // connection fails and throws.
    explicit Transaction(Connection& connection) : connection_(connection) { connection_.Use(kBegin).Run(); }
    ~Transaction() {
        if (committed_) return;
        try {
            connection_.Use(kRollback).Run();
        } catch (const std::exception&) {
            // Nothing to do: SQLite has already rolled back when ROLLBACK itself fails.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit() {
        connection_.Use(kCommit).Run();
        // Set only after COMMIT succeeded. If it throws, the flag stays false and the destructor
        // rolls back.
        committed_ = true;
    }

private:
    Connection& connection_;
    bool committed_ = false;
};

CostumeEntry ReadEquipped(const Query& q) {
    CostumeEntry entry;
    entry.id = q.Int(0);
    entry.userId = q.Int(1);
    entry.characterId = q.Int(2);
    entry.equipmentId = q.Int(3);
    entry.equipmentTypeId = q.Int(4);
    entry.equipmentPartId = q.Int(5);
    entry.createdAt = q.Text(6);
    entry.updatedAt = q.Text(7);
    entry.equipmentProductId = q.Int(8);
    entry.partName = q.Text(9);
    entry.name = q.Text(10);
    return entry;
}

PurchasedEntry ReadPurchase(const Query& q) {
    PurchasedEntry entry;
    entry.id = q.Int(0);
    entry.userId = q.Int(1);
    entry.equipmentId = q.Int(2);
    entry.obtainedTypeId = q.Int(3);
    entry.createdAt = q.Text(4);
    entry.updatedAt = q.Text(5);
    return entry;
}

// Takes no lock itself; the caller must hold the mutex. That lets UpdateWalletBalance use it while
// holding the lock, where calling the public Balances would lock the same non-recursive mutex
// twice.
std::vector<Balance> ReadBalances(Connection& c, std::int64_t userId) {
    std::vector<Balance> balances;
    Query q = c.Use(kSelectBalances);
    q.Bind(userId);
    while (q.Next()) balances.push_back({q.Int(0), q.Int(1)});
    return balances;
}

// Issues three writes, so it needs a surrounding Transaction to leave no user without wallet rows
// when one of them fails. A name or token digest already in use violates a UNIQUE column and
// throws.
std::int64_t InsertUser(Connection& c, std::string_view name, std::string_view tokenDigest,
                        std::int64_t coins, std::int64_t gems) {
    c.Use(kInsertUser).Bind(name).Bind(tokenDigest).Run();
    // Must be read before the wallet inserts, which would replace it with the rowid of a wallet
    // row.
    const std::int64_t id = c.LastInsertId();
    c.Use(kSetBalance).Bind(id).Bind(std::int64_t{kCoins}).Bind(coins).Run();
    c.Use(kSetBalance).Bind(id).Bind(std::int64_t{kGems}).Bind(gems).Run();
    return id;
}

}  // namespace

struct CostumeStore::Impl {
    explicit Impl(const std::string& path) : connection(path) {}

    mutable std::mutex mutex;
    mutable Connection connection;
};

CostumeStore::CostumeStore(const std::string& path) : impl_(std::make_unique<Impl>(path)) {
    Connection& c = impl_->connection;
    // This setting belongs to the connection, not the file, and has no effect inside a
    // transaction, so it is made at every open and before BEGIN. Without it SQLite would ignore
    // the REFERENCES clauses.
    c.RunOnce("PRAGMA foreign_keys = ON");
    // Write-ahead log, flushed at checkpoints rather than at every commit: a commit is in the operating
    // system's hands before the service answers, so an acknowledged write survives a crash or kill of the
    // service; only a power cut may lose the last ones. Flushing every commit made 200 writing clients wait
    // seconds on a busy disk. ":memory:" stays as it is.
    c.RunOnce("PRAGMA journal_mode = WAL");
    c.RunOnce("PRAGMA synchronous = NORMAL");
    // SQLite reports 0 for a new file, so 0 and 1 go on and 2 or more is refused before any table
    // is touched.
    const std::int64_t version = c.IntOnce("PRAGMA user_version");
    if (version > kSchemaVersion) {
        throw std::runtime_error("costume store: " + path + " has a newer schema (" +
                                 std::to_string(version) + ")");
    }
    // Tables, seed rows and version number are committed together, so a failure halfway leaves no
    // partly built store.
    c.RunOnce("BEGIN IMMEDIATE");
    try {
        for (std::string_view sql : kSchema) c.RunOnce(sql);
        for (const CatalogueSeed& seed : kCatalogue) {
            // Runs at every open; OR IGNORE skips rows that are already there, so a changed seed
            // name does not reach an existing file. The id is bound twice, as equipment id and as
            // product id: "cat" is equipment 4 and product 4.
            c.Use(kInsertEquipment)
                .Bind(seed.equipmentId)
                .Bind(kCompanionCharacter)
                .Bind(kCostumeType)
                .Bind(kWholeBodyPart)
                .Bind(seed.equipmentId)
                .Bind(kWholeBodyPartName)
                .Bind(seed.name)
                .Run();
        }
        c.RunOnce("PRAGMA user_version = " + std::to_string(kSchemaVersion));
        c.RunOnce("COMMIT");
    } catch (...) {
        try {
            c.RunOnce("ROLLBACK");
        } catch (const std::exception&) {
            // Already rolled back by SQLite.
        }
        // Rethrows the error that caused the rollback, not one raised by the rollback itself.
        throw;
    }
    // Has to come after the commit of the schema, since compiling a statement fails while its
    // tables or columns do not exist.
    for (std::string_view sql : kCachedStatements) c.Prepare(sql);
}

// Defined here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
CostumeStore::~CostumeStore() = default;

std::int64_t CostumeStore::SeedDemoUser(const std::string& token) {
    if (token.empty()) throw std::invalid_argument("costume store: the demo user's token is empty");
    // Hashed before the lock is taken, so other threads do not wait for it.
    const std::string digest = Sha256Hex(token);
    std::lock_guard lock(impl_->mutex);
    Connection& c = impl_->connection;
    Transaction tx(c);
    std::optional<std::int64_t> id;
    {
        Query q = c.Use(kFindUserByName);
        q.Bind(kDemoUserName);
        if (q.Next()) id = q.Int(0);
    }
    // A known demo user gets only a new digest; wallet, purchases and equipped item stay as they
    // are. If another user already has this token, the UNIQUE column makes the update throw and
    // the transaction is rolled back.
    if (id) {
        c.Use(kUpdateUserToken).Bind(digest).Bind(*id).Run();
    } else {
        // The default costume is equipped without a purchase row, so it shows up in EquippedItems
        // but not in PurchasedEquipments.
        id = InsertUser(c, kDemoUserName, digest, kDemoStartingCoins, kDemoStartingGems);
        c.Use(kSetEquipped)
            .Bind(*id)
            .Bind(kCompanionCharacter)
            .Bind(kDefaultEquipment)
            .Bind(kCostumeType)
            .Bind(kWholeBodyPart)
            .Run();
    }
    tx.Commit();
    return *id;
}

std::int64_t CostumeStore::AddUser(const std::string& name, const std::string& token) {
    if (token.empty()) throw std::invalid_argument("costume store: a user's token is empty");
    const std::string digest = Sha256Hex(token);
    std::lock_guard lock(impl_->mutex);
    Connection& c = impl_->connection;
    Transaction tx(c);
    // Zero balances are stored as real rows, so Balances lists both currencies for a new user.
    const std::int64_t id = InsertUser(c, name, digest, 0, 0);
    tx.Commit();
    return id;
}

std::optional<std::int64_t> CostumeStore::FindUserByToken(std::string_view token) const {
    if (token.empty()) return std::nullopt;
    // Looked up by digest: the time the lookup takes tells nothing about the token itself.
    const std::string digest = Sha256Hex(token);
    std::lock_guard lock(impl_->mutex);
    Query q = impl_->connection.Use(kFindUserByToken);
    q.Bind(digest);
    if (q.Next()) return q.Int(0);
    return std::nullopt;
}

// The catalogue is the same for everybody: userId is not looked up, only copied into each entry.
// With no row of its own per user, an entry carries the equipment id both as id and as
// equipmentId.
std::vector<CostumeEntry> CostumeStore::Catalogue(std::int64_t userId) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<CostumeEntry> entries;
    Query q = impl_->connection.Use(kSelectCatalogue);
    while (q.Next()) {
        CostumeEntry entry;
        entry.id = q.Int(0);
        entry.userId = userId;
        entry.characterId = q.Int(1);
        entry.equipmentId = q.Int(0);
        entry.equipmentTypeId = q.Int(2);
        entry.equipmentPartId = q.Int(3);
        entry.createdAt = q.Text(4);
        entry.updatedAt = q.Text(5);
        entry.equipmentProductId = q.Int(6);
        entry.partName = q.Text(7);
        entry.name = q.Text(8);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<Balance> CostumeStore::Balances(std::int64_t userId) const {
    std::lock_guard lock(impl_->mutex);
    return ReadBalances(impl_->connection, userId);
}

std::vector<CostumeEntry> CostumeStore::EquippedItems(std::int64_t userId) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<CostumeEntry> entries;
    Query q = impl_->connection.Use(kSelectEquipped);
    q.Bind(userId);
    while (q.Next()) entries.push_back(ReadEquipped(q));
    return entries;
}

std::vector<PurchasedEntry> CostumeStore::PurchasedEquipments(std::int64_t userId) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<PurchasedEntry> entries;
    Query q = impl_->connection.Use(kSelectPurchases);
    q.Bind(userId);
    while (q.Next()) entries.push_back(ReadPurchase(q));
    return entries;
}

WriteResult<CostumeEntry> CostumeStore::SetEquippedItem(std::int64_t userId, const EquippedItem& item) {
    std::lock_guard lock(impl_->mutex);
    Connection& c = impl_->connection;
    Transaction tx(c);
    {
        // Asked first so that an unknown item gives a status; otherwise the foreign key would turn
        // it into an exception. An unknown userId still ends that way.
        Query q = c.Use(kEquipmentExists);
        q.Bind(item.equipmentId);
        if (!q.Next()) return {WriteStatus::UnknownEquipment, std::nullopt};
    }
    c.Use(kSetEquipped)
        .Bind(userId)
        .Bind(item.characterId)
        .Bind(item.equipmentId)
        .Bind(item.equipmentTypeId)
        .Bind(item.equipmentPartId)
        .Run();
    WriteResult<CostumeEntry> result;
    {
        // Read back because the id and both timestamps are set by the database. The transaction
        // sees its own uncommitted write.
        Query q = c.Use(kSelectEquippedOfCharacter);
        q.Bind(userId).Bind(item.characterId);
        if (q.Next()) result.value = ReadEquipped(q);
    }
    tx.Commit();
    return result;
}

WriteResult<std::vector<Balance>> CostumeStore::UpdateWalletBalance(std::int64_t userId,
                                                                    const CurrencyChange& change) {
    if (!IsKnownCurrency(change.currencyTypeId)) return {WriteStatus::UnknownCurrency, std::nullopt};
    std::lock_guard lock(impl_->mutex);
    Connection& c = impl_->connection;
    Transaction tx(c);
    std::int64_t balance = 0;
    {
        Query q = c.Use(kSelectBalance);
        q.Bind(userId).Bind(change.currencyTypeId);
        // A missing wallet row counts as a balance of 0.
        if (q.Next()) balance = q.Int(0);
    }
    std::int64_t updated = 0;
    // The sum is tested because signed overflow is undefined: a balance of 1500 plus a change of
    // 9223372036854775807 does not fit 64 bits and is answered with BalanceOutOfRange.
    if (__builtin_add_overflow(balance, change.currencyValue, &updated)) {
        return {change.currencyValue < 0 ? WriteStatus::InsufficientBalance : WriteStatus::BalanceOutOfRange,
                std::nullopt};
    }
    // From 1500, a change of -1500 gives 0 and passes, while -1501 gives -1 and is refused here,
    // before the table's CHECK would throw. The upper bound lets 2147483647 itself through.
    if (updated < 0) return {WriteStatus::InsufficientBalance, std::nullopt};
    if (updated > std::numeric_limits<std::int32_t>::max())
        return {WriteStatus::BalanceOutOfRange, std::nullopt};
    c.Use(kSetBalance).Bind(userId).Bind(change.currencyTypeId).Bind(updated).Run();
    WriteResult<std::vector<Balance>> result{WriteStatus::Ok, ReadBalances(c, userId)};
    tx.Commit();
    return result;
}

WriteResult<PurchasedEntry> CostumeStore::Purchase(std::int64_t userId, const EquipmentPurchase& purchase) {
    if (!IsKnownCurrency(purchase.currencyTypeId)) return {WriteStatus::UnknownCurrency, std::nullopt};
    // A negative price would raise the balance when subtracted below. Zero is allowed.
    if (purchase.currencyValue < 0) return {WriteStatus::InvalidAmount, std::nullopt};
    std::lock_guard lock(impl_->mutex);
    Connection& c = impl_->connection;
    Transaction tx(c);
    std::int64_t equipmentId = 0;
    {
        Query q = c.Use(kEquipmentOfProduct);
        q.Bind(purchase.productId);
        // Returning here destroys q, then rolls back, then releases the mutex. The refusals below
        // leave in the same way.
        if (!q.Next()) return {WriteStatus::UnknownEquipment, std::nullopt};
        equipmentId = q.Int(0);
    }
    {
        Query q = c.Use(kSelectPurchase);
        q.Bind(userId).Bind(equipmentId);
        // Reports a repeat purchase as a status before anything is charged; the UNIQUE pair on
        // purchases would otherwise throw.
        if (q.Next()) return {WriteStatus::AlreadyPurchased, std::nullopt};
    }
    std::int64_t balance = 0;
    {
        Query q = c.Use(kSelectBalance);
        q.Bind(userId).Bind(purchase.currencyTypeId);
        if (q.Next()) balance = q.Int(0);
    }
    // With 1500 coins, a price of 1500 leaves 0 and one of 1501 is refused. As the price now lies
    // between 0 and the balance, the subtraction below can neither overflow nor go negative.
    if (balance < purchase.currencyValue) return {WriteStatus::InsufficientBalance, std::nullopt};
    c.Use(kSetBalance)
        .Bind(userId)
        .Bind(purchase.currencyTypeId)
        .Bind(balance - purchase.currencyValue)
        .Run();
    // If this insert throws, the transaction also undoes the charge made just above. The status id
    // is stored but is not part of the returned entry.
    c.Use(kInsertPurchase)
        .Bind(userId)
        .Bind(equipmentId)
        .Bind(purchase.productId)
        .Bind(purchase.currencyValue)
        .Bind(purchase.currencyTypeId)
        .Bind(purchase.statusId)
        .Bind(purchase.obtainedTypeId)
        .Run();
    WriteResult<PurchasedEntry> result;
    {
        // Reuses the statement of the ownership check, which is possible because that Query ended
        // with its block and reset it.
        Query q = c.Use(kSelectPurchase);
        q.Bind(userId).Bind(equipmentId);
        if (q.Next()) result.value = ReadPurchase(q);
    }
    tx.Commit();
    return result;
}

}  // namespace costume

/*
 * Keeps the dev server's sprays, collections, donations, file entries and cloud anchors in one
 * SQLite database reached through a single connection. Open makes the connection usable and
 * creates the missing tables before handing the object out. After that, each read or write method
 * takes _mutex, prepares a Statement, binds its values and steps it. Results are copied out before
 * the lock is released, so nothing returned points into SQLite's memory. SQLite failures surface
 * as DevDatabaseError, while a missing row is an ordinary result: nullopt, false or a count of 0.
 */
#include "apps/trelk-devserver/DevDatabase.h"

#include <sqlite3.h>

#include <string_view>

namespace trelk::devserver {

namespace {

// Run at every Open, so each statement must be harmless when its table already exists. IF NOT
// EXISTS compares only the name: a column added here does not reach a database file that already
// has the table.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS sprays (
    id TEXT PRIMARY KEY,
    owner TEXT NOT NULL,
    record TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE TABLE IF NOT EXISTS collections (
    user TEXT NOT NULL,
    spray_id TEXT NOT NULL REFERENCES sprays(id),
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
    PRIMARY KEY (user, spray_id)
);
CREATE TABLE IF NOT EXISTS donations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user TEXT NOT NULL,
    spray_id TEXT NOT NULL REFERENCES sprays(id),
    charity_id INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE TABLE IF NOT EXISTS cloud_anchors (
    id TEXT PRIMARY KEY,
    owner TEXT NOT NULL,
    world TEXT NOT NULL,
    px REAL NOT NULL, py REAL NOT NULL, pz REAL NOT NULL,
    qx REAL NOT NULL, qy REAL NOT NULL, qz REAL NOT NULL, qw REAL NOT NULL,
    map TEXT NOT NULL,
    lifetime_days INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS files (
    name TEXT PRIMARY KEY,
    content_type TEXT NOT NULL,
    size INTEGER NOT NULL,
    spray_id TEXT NOT NULL REFERENCES sprays(id)
);
)sql";

// One prepared statement; binds are 1-based as in SQLite.
class Statement {
public:
    // _db is set before the prepare because Fail reads the error text from it. If this throws, the
    // destructor does not run, but nothing leaks: SQLite leaves the statement null when a prepare
    // fails.
    Statement(sqlite3* db, const char* sql) : _db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &_statement, nullptr) != SQLITE_OK) {
            Fail("prepare");
        }
    }
    // Temporaries such as Statement(...).Bind(...).Step() are finalized at the end of their full
    // expression, so a write is complete before the next line runs.
    ~Statement() { sqlite3_finalize(_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's string need not
    // outlive the bind. The length is passed because a string_view need not end in a zero byte.
    Statement& Bind(int index, std::string_view text) {
        if (sqlite3_bind_text(_statement, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            Fail("bind");
        }
        return *this;
    }
    Statement& Bind(int index, double value) {
        if (sqlite3_bind_double(_statement, index, value) != SQLITE_OK) {
            Fail("bind");
        }
        return *this;
    }
    // A plain int converts equally well to double and to int64_t, which makes the call ambiguous;
    // callers therefore widen it first with std::int64_t{...}.
    Statement& Bind(int index, std::int64_t value) {
        if (sqlite3_bind_int64(_statement, index, value) != SQLITE_OK) {
            Fail("bind");
        }
        return *this;
    }
    // True while a row is available.
    bool Step() {
        const int result = sqlite3_step(_statement);
        if (result == SQLITE_ROW) {
            return true;
        }
        // Constraint violations, such as a duplicate primary key or an unknown spray_id, show up
        // here rather than at prepare or bind, and are thrown.
        if (result != SQLITE_DONE) {
            Fail("step");
        }
        return false;
    }
    // Columns count from 0, unlike binds. A NULL column reads as an empty string. The text is
    // copied because SQLite's pointer lasts only until the next step or finalize, and it is
    // fetched before its byte count, since fetching may convert the value and change its size.
    [[nodiscard]] std::string Text(int column) const {
        const auto* text = sqlite3_column_text(_statement, column);
        return text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_column_bytes(_statement, column)));
    }
    [[nodiscard]] std::int64_t Int(int column) const {
        return sqlite3_column_int64(_statement, column);
    }
    [[nodiscard]] double Real(int column) const {
        return sqlite3_column_double(_statement, column);
    }

private:
    // sqlite3_errmsg describes the connection's latest call, so this must run straight after the
    // failing one; the callers' lock keeps other threads from overwriting the message.
    [[noreturn]] void Fail(const char* step) const {
        throw DevDatabaseError(std::string("database ") + step + " failed: " + sqlite3_errmsg(_db));
    }

    sqlite3* _db;
    sqlite3_stmt* _statement = nullptr;
};

}  // namespace

std::unique_ptr<DevDatabase> DevDatabase::Open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed. The text is copied first because closing frees it.
        std::string message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw DevDatabaseError("cannot open " + file.string() + ": " + message);
    }
    // Ownership passes to the object before any further setup, so an exception below closes the
    // connection through the destructor.
    std::unique_ptr<DevDatabase> database(new DevDatabase(db));
    sqlite3_busy_timeout(db, 5000);
    try {
        database->Execute("PRAGMA journal_mode=WAL");
        // In WAL mode this syncs at checkpoints rather than at every commit: a committed record
        // still survives the process being killed (it is in the log the kernel holds), only a
        // power cut can lose the last ones. Every like waited on a disk flush, holding the
        // database for all other requests.
        database->Execute("PRAGMA synchronous=NORMAL");
        // SQLite enforces REFERENCES only on connections that ask for it, so this is needed at
        // every open. Without it, files, collections and donations could name sprays that do not
        // exist.
        database->Execute("PRAGMA foreign_keys=ON");
        database->Execute(Schema);
    } catch (const DevDatabaseError& e) {
        throw DevDatabaseError(file.string() + ": " + e.what());
    }
    return database;
}

DevDatabase::~DevDatabase() {
    // SQLite refuses to close a connection with unfinalized statements. None remain, because every
    // Statement here is local to the method using it.
    sqlite3_close(_db);
}

// Takes no lock itself: InsertSpray calls it with _mutex held, and Open before anyone else has the
// object. The error text is SQLite's allocation, so it is copied and then released with
// sqlite3_free.
void DevDatabase::Execute(const char* sql) const {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errmsg(_db);
        sqlite3_free(error);
        throw DevDatabaseError("database error: " + message);
    }
}

// Stores the spray and its file entries as one transaction: if any insert fails, for instance on a
// file name already present, neither the spray nor the other files remain.
void DevDatabase::InsertSpray(const std::string& id, const std::string& owner,
                              const std::string& recordJson, const std::vector<StoredFile>& files) {
    std::lock_guard lock(_mutex);
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through. It stands outside the try because a failed BEGIN leaves nothing to roll
    // back.
    Execute("BEGIN IMMEDIATE");
    try {
        // The spray goes in before its files, whose spray_id must refer to an existing row.
        Statement(_db, "INSERT INTO sprays (id, owner, record) VALUES (?1, ?2, ?3)")
            .Bind(1, id)
            .Bind(2, owner)
            .Bind(3, recordJson)
            .Step();
        for (const auto& file : files) {
            Statement(
                _db,
                "INSERT INTO files (name, content_type, size, spray_id) VALUES (?1, ?2, ?3, ?4)")
                .Bind(1, file.Name)
                .Bind(2, file.ContentType)
                .Bind(3, file.Size)
                .Bind(4, id)
                .Step();
        }
        Execute("COMMIT");
    } catch (...) {
        // SQLite may already have ended the transaction after some errors, in which case ROLLBACK
        // fails as well.
        try {
            Execute("ROLLBACK");
        } catch (const DevDatabaseError&) {
            // The first error is the one worth reporting.
        }
        // Rethrows the insert or commit error, not one from the ROLLBACK, whose handler has
        // finished by now.
        throw;
    }
}

std::optional<std::string> DevDatabase::FindSpray(const std::string& id) const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT record FROM sprays WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step()) {
        return std::nullopt;
    }
    return query.Text(0);
}

int DevDatabase::SprayCount() const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT COUNT(*) FROM sprays");
    // COUNT(*) yields one row even for an empty table, so the result of Step needs no check.
    query.Step();
    return static_cast<int>(query.Int(0));
}

bool DevDatabase::AddToCollection(const std::string& user, const std::string& sprayId) {
    std::lock_guard lock(_mutex);
    // A pair already present is skipped by OR IGNORE and changes 0 rows, so a second call returns
    // false. An unknown spray still throws, as OR IGNORE does not cover foreign keys.
    Statement(_db, "INSERT OR IGNORE INTO collections (user, spray_id) VALUES (?1, ?2)")
        .Bind(1, user)
        .Bind(2, sprayId)
        .Step();
    // Counts the rows of the connection's latest write, so it has to be read under the same lock
    // as the insert.
    return sqlite3_changes(_db) > 0;
}

bool DevDatabase::RemoveFromCollection(const std::string& user, const std::string& sprayId) {
    std::lock_guard lock(_mutex);
    Statement(_db, "DELETE FROM collections WHERE user = ?1 AND spray_id = ?2")
        .Bind(1, user)
        .Bind(2, sprayId)
        .Step();
    return sqlite3_changes(_db) > 0;
}

bool DevDatabase::IsCollected(const std::string& user, const std::string& sprayId) const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT 1 FROM collections WHERE user = ?1 AND spray_id = ?2");
    query.Bind(1, user).Bind(2, sprayId);
    return query.Step();
}

int DevDatabase::CollectionCount(const std::string& sprayId) const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT COUNT(*) FROM collections WHERE spray_id = ?1");
    query.Bind(1, sprayId);
    query.Step();
    return static_cast<int>(query.Int(0));
}

// Nothing makes donations unique: the same user, spray and charity given twice adds two rows, and
// DonationCount counts both.
void DevDatabase::AddDonation(const std::string& user, const std::string& sprayId,
                              std::int32_t charityId) {
    std::lock_guard lock(_mutex);
    Statement(_db, "INSERT INTO donations (user, spray_id, charity_id) VALUES (?1, ?2, ?3)")
        .Bind(1, user)
        .Bind(2, sprayId)
        .Bind(3, std::int64_t{charityId})
        .Step();
}

int DevDatabase::DonationCount(const std::string& sprayId) const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT COUNT(*) FROM donations WHERE spray_id = ?1");
    query.Bind(1, sprayId);
    query.Step();
    return static_cast<int>(query.Int(0));
}

std::optional<DevDatabase::StoredFile> DevDatabase::FindFile(const std::string& name) const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT name, content_type, size FROM files WHERE name = ?1");
    query.Bind(1, name);
    if (!query.Step()) {
        return std::nullopt;
    }
    return StoredFile{query.Text(0), query.Text(1), query.Int(2)};
}

std::unordered_set<std::string> DevDatabase::FileNames() const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT name FROM files");
    std::unordered_set<std::string> names;
    while (query.Step()) {
        names.insert(query.Text(0));
    }
    return names;
}

// A plain INSERT, so an id already stored throws instead of replacing the anchor. created_at comes
// from the caller here, whereas the other tables with that column default to the database's time.
void DevDatabase::InsertCloudAnchor(const StoredCloudAnchor& anchor) {
    std::lock_guard lock(_mutex);
    Statement(_db,
              "INSERT INTO cloud_anchors (id, owner, world, px, py, pz, qx, qy, qz, qw, map, "
              "lifetime_days, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
              "?12, ?13)")
        .Bind(1, anchor.Id)
        .Bind(2, anchor.Owner)
        .Bind(3, anchor.World)
        .Bind(4, double{anchor.Position[0]})
        .Bind(5, double{anchor.Position[1]})
        .Bind(6, double{anchor.Position[2]})
        .Bind(7, double{anchor.Rotation[0]})
        .Bind(8, double{anchor.Rotation[1]})
        .Bind(9, double{anchor.Rotation[2]})
        .Bind(10, double{anchor.Rotation[3]})
        .Bind(11, anchor.MapJson)
        .Bind(12, std::int64_t{anchor.LifetimeDays})
        .Bind(13, anchor.CreatedAt)
        .Step();
}

// Expiry is not checked: an anchor past its lifetime is still returned, with LifetimeDays and
// CreatedAt for the caller to judge by.
std::optional<DevDatabase::StoredCloudAnchor> DevDatabase::FindCloudAnchor(
    const std::string& id) const {
    std::lock_guard lock(_mutex);
    Statement query(_db,
                    "SELECT id, owner, world, px, py, pz, qx, qy, qz, qw, map, lifetime_days, "
                    "created_at FROM cloud_anchors WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step()) {
        return std::nullopt;
    }
    StoredCloudAnchor anchor;
    anchor.Id = query.Text(0);
    anchor.Owner = query.Text(1);
    anchor.World = query.Text(2);
    for (int i = 0; i < 3; ++i) {
        // Indexes follow the SELECT list, so its order must match: i = 2 reads column 5, pz, and
        // in the next loop i = 3 reads column 9, qw.
        anchor.Position[static_cast<size_t>(i)] = static_cast<float>(query.Real(3 + i));
    }
    for (int i = 0; i < 4; ++i) {
        anchor.Rotation[static_cast<size_t>(i)] = static_cast<float>(query.Real(6 + i));
    }
    anchor.MapJson = query.Text(10);
    anchor.LifetimeDays = static_cast<int>(query.Int(11));
    anchor.CreatedAt = query.Int(12);
    return anchor;
}

int DevDatabase::CloudAnchorCount() const {
    std::lock_guard lock(_mutex);
    Statement query(_db, "SELECT COUNT(*) FROM cloud_anchors");
    query.Step();
    return static_cast<int>(query.Int(0));
}

}  // namespace trelk::devserver

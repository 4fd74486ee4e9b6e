/*
 * Stores typed values in one SQLite table through four prepared statements that live as long as
 * the connection. Open sets up the connection, checks the table's columns and prepares the
 * statements before it hands out the object. A later call on a key borrows a cached statement
 * through a Use, binds the key, steps once and reads the outcome; the Use resets the statement on
 * return or throw. Errors leave through Fail, which adds the file's path. Since calls share these
 * statements, a call must not need the same one again while its Use is alive.
 */
#include "engine/storage/Preferences.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <vector>

namespace engine {

namespace {

// Keys and string values are blobs: they round-trip byte for byte whatever text they hold.
constexpr const char* SchemaSql =
    "CREATE TABLE IF NOT EXISTS preferences ("
    " key BLOB PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL CHECK (kind IN (1, 2, 3)),"
    " value ANY"
    ") STRICT, WITHOUT ROWID";

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Resets a cached statement when the call that used it ends, however it ends.
class Use {
public:
    explicit Use(const Statement& statement) : _statement(statement.get()) {}
    // A select left on its row would keep a read transaction open, which would hold back the
    // checkpoint in Save. Resetting also invalidates column pointers, so callers copy blobs out
    // first. Clearing drops the bound copies of key and value.
    ~Use() {
        sqlite3_reset(_statement);
        sqlite3_clear_bindings(_statement);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    [[nodiscard]] sqlite3_stmt* operator*() const { return _statement; }

private:
    sqlite3_stmt* _statement;
};

// Joins the general text for the code with the connection's latest error, for example "SQL logic
// error (no such table: x)". Call it before anything else uses the connection, since the detail is
// overwritten. A null db, possible when opening ran out of memory, gives the general text alone.
std::string Describe(sqlite3* db, int code) {
    std::string text = sqlite3_errstr(code);
    if (db != nullptr) {
        const char* detail = sqlite3_errmsg(db);
        if (detail != nullptr && text != detail) {
            text += " (";
            text += detail;
            text += ")";
        }
    }
    return text;
}

}  // namespace

// The base class is initialised first, so the message reads the path before it is moved into
// _file.
PreferencesError::PreferencesError(std::filesystem::path file, const std::string& message)
    : std::runtime_error("Preferences file '" + file.string() + "': " + message),
      _file(std::move(file)) {
}

// Defined here to keep SQLite's statement type out of the header. The destructor of Preferences
// must therefore stay in this file, where the type is complete.
struct Preferences::Statements {
    Statement select;
    Statement upsert;
    Statement remove;
    Statement removeAll;
};

std::unique_ptr<Preferences> Preferences::Open(std::filesystem::path file) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int code = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. The message is built first
        // because it reads from that handle, which must then be closed; closing null does nothing.
        std::string message = "cannot be opened: " + Describe(db, code);
        sqlite3_close(db);
        throw PreferencesError(std::move(file), message);
    }
    sqlite3_extended_result_codes(db, 1);
    // The object takes the connection before anything else can fail, so it is always closed.
    std::unique_ptr<Preferences> preferences(new Preferences(std::move(file), db));

    auto exec = [&](const char* sql, const char* doing) {
        char* error = nullptr;
        const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        if (result != SQLITE_OK) {
            std::string message =
                std::string(doing) + ": " + (error ? error : sqlite3_errstr(result));
            // The error text belongs to SQLite and is already copied into the message; it is freed
            // here because Fail throws.
            sqlite3_free(error);
            // Extended codes keep the primary code in their low byte: 261 & 0xff is 5,
            // SQLITE_BUSY.
            if ((result & 0xff) == SQLITE_NOTADB) {
                message = "is not an SQLite database";
            }
            preferences->Fail(message);
        }
    };
    // Set before the first SQL runs, so that the setup below also waits up to five seconds for
    // another connection's lock.
    sqlite3_busy_timeout(db, 5000);
    // Reading the schema first makes a file that is not a database fail here, clearly.
    exec("SELECT count(*) FROM sqlite_schema", "cannot be read");
    exec("PRAGMA journal_mode = WAL", "cannot switch to write-ahead logging");
    // This setting belongs to the connection, not the file, so it is made on each open. In WAL
    // mode, FULL syncs the log at each commit.
    exec("PRAGMA synchronous = FULL", "cannot enable full sync");
    exec(SchemaSql, "cannot create the preferences table");

    // A database made by something else may already have a table of that name.
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('preferences') ORDER BY cid",
                               -1, &raw, nullptr) != SQLITE_OK) {
            preferences->Fail("cannot read the preferences table: " + Describe(db, SQLITE_ERROR));
        }
        // Owns the statement from here, so it is finalized at the end of the block even when Fail
        // throws.
        Statement columns(raw);
        std::vector<std::string> names;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
        }
        // Order counts as well as names: a table with columns key and value alone is refused.
        if (names != std::vector<std::string>{"key", "kind", "value"}) {
            preferences->Fail("holds a 'preferences' table that is not a preferences store");
        }
    }

    // The persistent flag tells SQLite that the statement will be kept for long and reused.
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* raw = nullptr;
        const int result =
            sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        if (result != SQLITE_OK) {
            preferences->Fail("cannot prepare a statement: " + Describe(db, result));
        }
        return Statement(raw);
    };
    // Declared after preferences, so if a later prepare throws, the finished statements are
    // finalized before the connection closes.
    auto statements = std::make_unique<Statements>();
    statements->select = prepare("SELECT kind, value FROM preferences WHERE key = ?1");
    // A conflict replaces kind and value together, so a key changed from int to string keeps no
    // trace of its old type.
    statements->upsert = prepare(
        "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    statements->remove = prepare("DELETE FROM preferences WHERE key = ?1");
    statements->removeAll = prepare("DELETE FROM preferences");
    preferences->_statements = std::move(statements);
    return preferences;
}

// Takes ownership of db. _statements stays null until the end of Open, so no key may be read or
// written before then.
Preferences::Preferences(std::filesystem::path file, sqlite3* db)
    : _file(std::move(file)), _db(db) {
}

Preferences::~Preferences() {
    _statements.reset();  // statements first: the connection closes only without them
    sqlite3_close(_db);
}

void Preferences::Fail(const std::string& what) const {
    throw PreferencesError(_file, what);
}

namespace {

void BindKey(sqlite3_stmt* statement, std::string_view key) {
    // An empty key still needs a non-null blob to match the NOT NULL column.
    static const char empty = 0;
    // A null pointer would bind NULL, and "key = NULL" matches no row. SQLite copies the bytes, so
    // the view need not outlive the call.
    sqlite3_bind_blob64(statement, 1, key.empty() ? &empty : key.data(), key.size(),
                        SQLITE_TRANSIENT);
}

}  // namespace

void Preferences::SetInt(std::string_view key, int64_t value) {
    Use use(_statements->upsert);
    BindKey(*use, key);
    sqlite3_bind_int(*use, 2, static_cast<int>(Kind::Int));
    sqlite3_bind_int64(*use, 3, value);
    // One statement in autocommit mode is one transaction: the row changes whole or not at all.
    const int result = sqlite3_step(*use);
    // An upsert returns no rows, so success is SQLITE_DONE.
    if (result != SQLITE_DONE) {
        Fail("cannot write '" + std::string(key) + "': " + Describe(_db, result));
    }
}

void Preferences::SetFloat(std::string_view key, float value) {
    Use use(_statements->upsert);
    BindKey(*use, key);
    sqlite3_bind_int(*use, 2, static_cast<int>(Kind::Float));
    if (std::isnan(value)) {
        sqlite3_bind_null(*use, 3);  // SQLite has no NaN; a float row without value stands for it
    } else {
        // Widening to double is exact, so the cast back in TryGetFloat gives the same float.
        sqlite3_bind_double(*use, 3, static_cast<double>(value));
    }
    const int result = sqlite3_step(*use);
    if (result != SQLITE_DONE) {
        Fail("cannot write '" + std::string(key) + "': " + Describe(_db, result));
    }
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    Use use(_statements->upsert);
    BindKey(*use, key);
    sqlite3_bind_int(*use, 2, static_cast<int>(Kind::String));
    static const char empty = 0;
    sqlite3_bind_blob64(*use, 3, value.empty() ? &empty : value.data(), value.size(),
                        SQLITE_TRANSIENT);
    const int result = sqlite3_step(*use);
    if (result != SQLITE_DONE) {
        Fail("cannot write '" + std::string(key) + "': " + Describe(_db, result));
    }
}

std::optional<int64_t> Preferences::TryGetInt(std::string_view key) const {
    Use use(_statements->select);
    BindKey(*use, key);
    const int result = sqlite3_step(*use);
    // Both the kind and the storage class must match, because SQLite would otherwise convert: a
    // key set to the float 2.0 reads as absent here, not as 2.
    if (result == SQLITE_ROW && sqlite3_column_int(*use, 0) == static_cast<int>(Kind::Int) &&
        sqlite3_column_type(*use, 1) == SQLITE_INTEGER) {
        return sqlite3_column_int64(*use, 1);
    }
    // SQLITE_DONE means no such key, and SQLITE_ROW at this point means a value of another type.
    // Neither is an error.
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        Fail("cannot read '" + std::string(key) + "': " + Describe(_db, result));
    }
    return std::nullopt;
}

std::optional<float> Preferences::TryGetFloat(std::string_view key) const {
    Use use(_statements->select);
    BindKey(*use, key);
    const int result = sqlite3_step(*use);
    if (result == SQLITE_ROW && sqlite3_column_int(*use, 0) == static_cast<int>(Kind::Float)) {
        const int type = sqlite3_column_type(*use, 1);
        if (type == SQLITE_FLOAT) {
            return static_cast<float>(sqlite3_column_double(*use, 1));
        }
        // A stored NaN is thus distinct from a missing key: GetFloat returns NaN for it, not the
        // default.
        if (type == SQLITE_NULL) {
            return std::numeric_limits<float>::quiet_NaN();
        }
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        Fail("cannot read '" + std::string(key) + "': " + Describe(_db, result));
    }
    return std::nullopt;
}

std::optional<std::string> Preferences::TryGetString(std::string_view key) const {
    Use use(_statements->select);
    BindKey(*use, key);
    const int result = sqlite3_step(*use);
    if (result == SQLITE_ROW && sqlite3_column_int(*use, 0) == static_cast<int>(Kind::String) &&
        sqlite3_column_type(*use, 1) == SQLITE_BLOB) {
        const void* data = sqlite3_column_blob(*use, 1);
        const int size = sqlite3_column_bytes(*use, 1);
        // The string is built before the Use resets the statement, while the blob pointer is still
        // valid.
        return size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                        : std::string();
    }
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        Fail("cannot read '" + std::string(key) + "': " + Describe(_db, result));
    }
    return std::nullopt;
}

// The default covers a missing key and one of another type; a failed read still throws.
int64_t Preferences::GetInt(std::string_view key, int64_t defaultValue) const {
    return TryGetInt(key).value_or(defaultValue);
}

float Preferences::GetFloat(std::string_view key, float defaultValue) const {
    return TryGetFloat(key).value_or(defaultValue);
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
    std::optional<std::string> value = TryGetString(key);
    // Written out because a string_view does not convert implicitly to the std::string that
    // value_or needs.
    return value ? std::move(*value) : std::string(defaultValue);
}

bool Preferences::HasKey(std::string_view key) const {
    Use use(_statements->select);
    BindKey(*use, key);
    const int result = sqlite3_step(*use);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        Fail("cannot read '" + std::string(key) + "': " + Describe(_db, result));
    }
    // The kind is not looked at, so a float row holding NULL for NaN counts as present.
    return result == SQLITE_ROW;
}

bool Preferences::DeleteKey(std::string_view key) {
    Use use(_statements->remove);
    BindKey(*use, key);
    const int result = sqlite3_step(*use);
    if (result != SQLITE_DONE) {
        Fail("cannot delete '" + std::string(key) + "': " + Describe(_db, result));
    }
    // Deleting an absent key also ends in SQLITE_DONE, so the count of changed rows, 1 or 0, tells
    // the two cases apart.
    return sqlite3_changes(_db) > 0;
}

void Preferences::DeleteAll() {
    Use use(_statements->removeAll);
    const int result = sqlite3_step(*use);
    if (result != SQLITE_DONE) {
        Fail("cannot delete all keys: " + Describe(_db, result));
    }
}

void Preferences::Save() {
    int logFrames = 0;
    int checkpointed = 0;
    // Truncate mode waits for other connections within the busy timeout, copies the log into the
    // main file and cuts the log to zero bytes.
    const int result = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                 &logFrames, &checkpointed);
    // Busy means another connection is reading; the changes are durable in the log regardless.
    if (result != SQLITE_OK && result != SQLITE_BUSY) {
        Fail("cannot checkpoint: " + Describe(_db, result));
    }
}

}  // namespace engine

#pragma once
// Persistent key-value preferences in an SQLite file, in the manner of a game engine's player
// preferences. A key holds one int, float or string at a time: setting another type replaces
// it, and reading it as a type it does not hold reads as absent. Every change is committed
// before the setter returns (WAL journal, full sync), so a crash leaves each value either old
// or new, never torn. Keys and values are bound as parameters, never spliced into SQL, and are
// kept byte for byte (any text, including quotes and NUL bytes).
//
// Main thread only. The object owns its database connection.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace engine {

// The store could not be opened or written; names the file and what went wrong.
class PreferencesError : public std::runtime_error {
public:
    PreferencesError(std::filesystem::path file, const std::string& message);
    [[nodiscard]] const std::filesystem::path& File() const { return _file; }

private:
    std::filesystem::path _file;
};

class Preferences {
public:
    // Opens `file`, creating it when missing (its folder must exist). Throws PreferencesError
    // when it cannot be opened, is not an SQLite database, or holds other data.
    [[nodiscard]] static std::unique_ptr<Preferences> Open(std::filesystem::path file);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Each setter commits at once; throws PreferencesError when the write fails.
    void SetInt(std::string_view key, int64_t value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    [[nodiscard]] std::optional<int64_t> TryGetInt(std::string_view key) const;
    [[nodiscard]] std::optional<float> TryGetFloat(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> TryGetString(std::string_view key) const;

    [[nodiscard]] int64_t GetInt(std::string_view key, int64_t defaultValue = 0) const;
    [[nodiscard]] float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    [[nodiscard]] std::string GetString(std::string_view key,
                                        std::string_view defaultValue = {}) const;

    // Whether the key holds a value of any type.
    [[nodiscard]] bool HasKey(std::string_view key) const;
    // Returns whether the key existed.
    bool DeleteKey(std::string_view key);
    void DeleteAll();

    // Changes are already durable when their setter returns; this also folds the write-ahead
    // log into the main file, so that the file alone holds everything.
    void Save();

    [[nodiscard]] const std::filesystem::path& File() const { return _file; }

private:
    struct Statements;
    enum class Kind : int { Int = 1, Float = 2, String = 3 };

    Preferences(std::filesystem::path file, sqlite3* db);
    [[noreturn]] void Fail(const std::string& what) const;

    std::filesystem::path _file;
    sqlite3* _db = nullptr;
    std::unique_ptr<Statements> _statements;
};

}  // namespace engine

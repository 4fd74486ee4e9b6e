#pragma once
// The devserver's SQLite store: published records (as the backend's JSON text), each user's
// collection, donations, the index of stored files, and the cloud anchor service's anchors. Every
// value is bound as a parameter; no outside text is ever part of an SQL statement.
//
// Thread-safe: the server's handler threads share one connection behind a mutex.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace trelk::devserver {

class DevDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DevDatabase {
public:
    struct StoredFile {
        std::string Name;         // the generated file name under the files folder
        std::string ContentType;  // as served
        std::int64_t Size = 0;    // bytes
    };

    // A hosted cloud anchor: its pose in its world's room, the viewpoints it was mapped from (the
    // service's JSON), its lifetime and when it was hosted.
    struct StoredCloudAnchor {
        std::string Id;
        std::string Owner;
        std::string World;
        std::array<float, 3> Position{};
        std::array<float, 4> Rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
        std::string MapJson;
        int LifetimeDays = 0;
        std::int64_t CreatedAt = 0;  // seconds since 1970 (UTC)
    };

    // Creates the file and its tables when missing. Throws DevDatabaseError.
    [[nodiscard]] static std::unique_ptr<DevDatabase> Open(const std::filesystem::path& file);
    ~DevDatabase();
    DevDatabase(const DevDatabase&) = delete;
    DevDatabase& operator=(const DevDatabase&) = delete;

    // The record and the files it names, in one transaction.
    void InsertSpray(const std::string& id, const std::string& owner, const std::string& recordJson,
                     const std::vector<StoredFile>& files);
    [[nodiscard]] std::optional<std::string> FindSpray(const std::string& id) const;
    [[nodiscard]] int SprayCount() const;

    // Both return whether the collection changed (adding twice or removing what is not there
    // changes nothing).
    bool AddToCollection(const std::string& user, const std::string& sprayId);
    bool RemoveFromCollection(const std::string& user, const std::string& sprayId);
    [[nodiscard]] bool IsCollected(const std::string& user, const std::string& sprayId) const;
    [[nodiscard]] int CollectionCount(const std::string& sprayId) const;

    void AddDonation(const std::string& user, const std::string& sprayId, std::int32_t charityId);
    [[nodiscard]] int DonationCount(const std::string& sprayId) const;

    [[nodiscard]] std::optional<StoredFile> FindFile(const std::string& name) const;
    // The names of every file a committed record refers to.
    [[nodiscard]] std::unordered_set<std::string> FileNames() const;

    // Throws DevDatabaseError (also for an id already stored).
    void InsertCloudAnchor(const StoredCloudAnchor& anchor);
    [[nodiscard]] std::optional<StoredCloudAnchor> FindCloudAnchor(const std::string& id) const;
    [[nodiscard]] int CloudAnchorCount() const;

private:
    explicit DevDatabase(sqlite3* db) : _db(db) {}
    void Execute(const char* sql) const;

    mutable std::mutex _mutex;
    sqlite3* _db;
};

}  // namespace trelk::devserver

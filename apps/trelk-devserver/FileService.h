#pragma once
// Serves the stored files at GET /files/{name} with the content type found at upload. Public,
// as a CDN's addresses are: the module downloads pictures and plays videos without a token,
// and the random names are the only thing that finds a file. A name the store could not have
// made is refused (400) before any lookup; an unknown one is 404.

#include "apps/trelk-devserver/DevDatabase.h"
#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/RouteTable.h"

namespace trelk::devserver {

class FileService final : public IDevService {
public:
    FileService(const DevDatabase& database, const FileStore& files)
        : _database(database), _files(files) {}

    [[nodiscard]] std::string_view Name() const override { return "Files"; }
    void AddRoutes(RouteTable& routes) override;

private:
    const DevDatabase& _database;
    const FileStore& _files;
};

}  // namespace trelk::devserver

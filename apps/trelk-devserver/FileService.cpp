/*
 * Answers downloads of stored files. The database index, not the disk, decides whether a name
 * exists and supplies its content type; the file store supplies only the folder.
 */
#include "apps/trelk-devserver/FileService.h"

#include "apps/trelk-devserver/WebEnvelope.h"

namespace trelk::devserver {

void FileService::AddRoutes(RouteTable& routes) {
    routes.Add("GET", "/files/([^/]+)", RouteAccess::Public, RouteBody::None,
               [this](const RequestContext& context, HttpResponse& response) {
                   const std::string name = context.Request.Matches[1];
                   // A name of this fixed form has no separators or dots before its extension, so
                   // the path built below stays directly inside the files folder.
                   if (!FileStore::IsStoredName(name)) {
                       SendEnvelope(response, 400, "not a valid file name");
                       return;
                   }
                   const auto file = _database.FindFile(name);
                   if (!file) {
                       SendEnvelope(response, 404, "File not found");
                       return;
                   }
                   // Streamed from the file by the server, byte ranges applied there.
                   response.SetFile(_files.Folder() / name, file->ContentType);
               });
}

}  // namespace trelk::devserver

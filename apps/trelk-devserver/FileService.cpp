#include "apps/trelk-devserver/FileService.h"

#include "apps/trelk-devserver/WebEnvelope.h"

namespace trelk::devserver {

void FileService::AddRoutes(RouteTable& routes) {
    routes.Add("GET", "/files/([^/]+)", RouteAccess::Public,
               [this](const RequestContext& context, httplib::Response& response) {
                   const std::string name = context.Request.matches[1];
                   if (!FileStore::IsStoredName(name)) {
                       SendEnvelope(response, 400, "not a valid file name");
                       return;
                   }
                   const auto file = _database.FindFile(name);
                   std::optional<std::string> bytes;
                   if (file) {
                       bytes = _files.Read(name);
                   }
                   if (!bytes) {
                       SendEnvelope(response, 404, "File not found");
                       return;
                   }
                   response.status = 200;
                   response.set_content(std::move(*bytes), file->ContentType);
               });
}

}  // namespace trelk::devserver

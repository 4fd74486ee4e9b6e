/*
 * Registers one public route that sends files out of a single folder. The captured name is checked
 * before a path is built from it, then the file system is asked whether a regular file is there,
 * and the answer is either that file or an error envelope.
 */
#include "apps/trelk-devserver/AssetBundleService.h"

#include "apps/trelk-devserver/WebEnvelope.h"

#include <system_error>

namespace trelk::devserver {

namespace {

constexpr size_t MaxNameLength = 255;

std::string ContentTypeOf(std::string_view name) {
    // The size test comes first because the subtraction is unsigned: for the name "ab" and the
    // suffix ".json", 2 - 5 would wrap round to a huge offset.
    auto endsWith = [name](std::string_view suffix) {
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (endsWith(".json")) {
        return "application/json";
    }
    if (endsWith(".hash")) {
        return "text/plain";
    }
    return "application/octet-stream";
}

}  // namespace

bool AssetBundleService::IsServableName(std::string_view name) {
    if (name.empty() || name.size() > MaxNameLength || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

void AssetBundleService::AddRoutes(RouteTable& routes) {
    routes.Add("GET", "/bundles/([^/]+)", RouteAccess::Public, RouteBody::None,
               [this](const RequestContext& context, HttpResponse& response) {
                   const std::string name = context.Request.Matches[1];
                   if (!IsServableName(name)) {
                       SendEnvelope(response, 400, "not a valid bundle name");
                       return;
                   }
                   std::error_code error;
                   // With the error_code argument a failed lookup returns false instead of
                   // throwing, so a missing file and a folder of that name both end in the 404.
                   if (!std::filesystem::is_regular_file(_folder / name, error)) {
                       SendEnvelope(response, 404, "Bundle not found");
                       return;
                   }
                   response.SetFile(_folder / name, ContentTypeOf(name));
               });
}

}  // namespace trelk::devserver

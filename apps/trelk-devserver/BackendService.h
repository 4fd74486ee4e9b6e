#pragma once
// The maker's backend as the module and the host app use it, under the API prefix (say /v1/),
// every route needing a bearer token:
//
//   GET  posts/spray/{id}/               the record in a TrelkDetailData: "spray" (pictures and
//                                        files as served addresses), "is_collected" for the
//                                        caller, "collection_count" over all users
//   POST posts/collection/create/        {"spray_id": id}: add to the caller's collection
//   POST posts/collection/delete/        {"spray_id": id}: remove from it
//   POST posts/donation-form/create/     {"sprayId": id, "charityId": n}: register a donation to
//                                        the record's own charity
//   POST posts/spray/                    the host's upload after a publish (multipart, below);
//                                        answers a CreateTrelkResponse {"sprayId": id}
//
// Every answer is a WebResponse envelope {"code", "msg", "data"} whose code is the HTTP status:
// 200 with data; 400 for a body or id that cannot be used (the message says why); 404
// "Spray not found" for an unknown id (data null); 401 without a valid token.
//
// The upload is multipart/form-data with these parts:
//   "spray"                  the record JSON exactly as the publishing flow handed it over
//   "screenShot"             the file of "screenShotPath" (the watermarked photo)
//   "sprayContext"           the file of "sprayContextPath" (the plain camera picture)
//   "sprayImage"             the file of "sprayPath", only when it names one (the module leaves
//                            it ""; the main picture then becomes the photo)
//   "userPicture0", "userPicture1", ...   the file of userPictures[i].UserPicture.url
//   "previewVideo"           the file of previewVideo.path
//   "previewVideoThumbnail"  the file of previewVideo.thumbnailPath, when it names one
// A part is required exactly when the record names a local path for it; an address that
// already is http(s) is kept, and an empty or null one needs no part. Pictures must be JPEG,
// PNG or GIF and videos MP4 (judged from the bytes); file names in the parts are ignored. A
// missing, unexpected, repeated or unreadable part refuses the whole upload and stores nothing.

#include "apps/trelk-devserver/DevDatabase.h"
#include "apps/trelk-devserver/FileStore.h"
#include "apps/trelk-devserver/RouteTable.h"

#include <string>

namespace trelk::devserver {

class BackendService final : public IDevService {
public:
    // `apiVersion` is the validated prefix, "/v1/". The collaborators outlive the service.
    BackendService(DevDatabase& database, FileStore& files, const ServerAddress& address,
                   std::string apiVersion);

    [[nodiscard]] std::string_view Name() const override { return "Backend"; }
    void AddRoutes(RouteTable& routes) override;

    // Ids the server accepts: 1 to 64 letters, digits, '_' or '-'.
    [[nodiscard]] static bool IsValidSprayId(std::string_view id);

private:
    void GetSpray(const RequestContext& context, HttpResponse& response);
    void PublishSpray(const RequestContext& context, HttpResponse& response);
    void ChangeCollection(const RequestContext& context, HttpResponse& response, bool collect);
    void CreateDonation(const RequestContext& context, HttpResponse& response);

    DevDatabase& _database;
    FileStore& _files;
    const ServerAddress& _address;
    std::string _apiVersion;
};

}  // namespace trelk::devserver

#pragma once
// Forward declarations of the records, for headers that only pass them around.

namespace trelk {

class DateTime;
class JsonValue;
class RecordError;

struct ImageData;
struct GeoData;
struct Charity;
struct VideoData;
struct UserData;
struct SprayUserProfile;
struct UserProfileResponse;
struct NewUserProfile;

struct StickerTransform;
struct StickerContent;
struct SpriteSticker;
struct TextSticker;
struct ImportedImageSticker;
struct TemplateSticker;
struct CustomData;

struct TrelkData;
struct TrelkDetailData;
struct PaginatedSprayData;

struct SprayCollectionRequest;
struct DonateCreateForm;
struct CreateTrelkResponse;
struct EmptyWebResponse;

template <class T>
struct WebResponse;

}  // namespace trelk

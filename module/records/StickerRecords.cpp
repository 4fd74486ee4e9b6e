#include "module/records/StickerRecords.h"

namespace trelk {

// Out of line so that the vtable has one home.
StickerContent::~StickerContent() = default;

}  // namespace trelk

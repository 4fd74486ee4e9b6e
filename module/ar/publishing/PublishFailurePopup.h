#pragma once
// Tells the user that the trelk could not be handed over (the message says why). Either answer
// only closes it: the capture hint view stays on screen, so taking the photo again retries.

#include "module/ui/GenericPopup.h"

namespace trelk {

class PublishFailurePopup final : public GenericPopup {};

}  // namespace trelk

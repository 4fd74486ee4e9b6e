#pragma once
// Tells the user that the text they typed cannot be placed (it contains a filtered word); its one
// button only closes it, and the input stays as typed.

#include "module/ui/GenericPopup.h"

namespace trelk {

class InvalidTextInputPopup final : public GenericPopup {};

}  // namespace trelk

#pragma once
// [Update] deferredVersion of the settings file, read and written in settings transactions.

#include "native/update/update_manager.h"

namespace brisel {

BriselDeferredVersionStore BriselSettingsDeferredVersionStore();

}  // namespace brisel

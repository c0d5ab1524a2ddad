#pragma once
// The JavaScript functions the add-on registers on the exports object, in registration order.

#include "recording_addon/uxp_addon_api.h"

#include <cstddef>

namespace inkreel {

struct RecordingFunction {
    const char* name;
    addon_native_callback callback;
};

inline constexpr std::size_t kRecordingFunctionCount = 12;
extern const RecordingFunction kRecordingFunctions[kRecordingFunctionCount];

}  // namespace inkreel

#pragma once
// The companion variant for tests counts the ticks its loop has finished in memory named after its
// process: tests wait on that count to know the loop has been round since they looked.

#include <windows.h>

#include <string>

namespace brisel::test {

// A mapping of one LONG64, written by the companion variant only.
inline std::wstring LoopTicksName(DWORD companion_process_id) {
    return L"Local\\BriselTestLoopTicks." + std::to_wstring(companion_process_id);
}

}  // namespace brisel::test

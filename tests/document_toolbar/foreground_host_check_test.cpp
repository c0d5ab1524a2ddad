// The foreground check while no host is bound: asked once per foreground window, not per tick.

#include "native/document_toolbar/foreground_host_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisel {
namespace {

TEST(ForegroundHostCheck, AsksOncePerForegroundChange) {
    std::vector<HWND> asked;
    const HWND photoshop = reinterpret_cast<HWND>(0x100);
    const HWND other = reinterpret_cast<HWND>(0x200);
    BriselForegroundHostCheck check([&](HWND window) {
        asked.push_back(window);
        return window == photoshop;
    });
    const struct {
        HWND foreground;
        DWORD processId;
        bool host;
        std::size_t asks;  // the checks made so far
    } ticks[] = {
        {photoshop, 7, true, 1},
        {photoshop, 7, true, 1},  // the same window on the next ticks: the answer is kept
        {photoshop, 7, true, 1},
        {other, 9, false, 2},
        {other, 9, false, 2},
        {photoshop, 7, true, 3},  // back again: asked again, the window may have changed hands
        {photoshop, 8, true, 4},  // a handle reused by another process is asked about afresh
        {nullptr, 0, false, 4},   // no foreground window: nothing to ask
        {other, 0, false, 4},     // a window whose process is gone
    };
    for (const auto& tick : ticks) {
        EXPECT_EQ(check.IsHost(tick.foreground, tick.processId), tick.host);
        EXPECT_EQ(asked.size(), tick.asks) << tick.foreground;
    }
}

}  // namespace
}  // namespace brisel

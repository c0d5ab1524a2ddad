#pragma once
// Whether the foreground window is Photoshop's while no host process is bound. The answer means
// opening the window's process and reading its image path, too much for every tick, so it is kept
// until the foreground window (or the process behind that handle) changes.

#include <windows.h>

#include <functional>
#include <utility>

namespace brisel {

class BriselForegroundHostCheck {
public:
    explicit BriselForegroundHostCheck(std::function<bool(HWND)> check) : check_(std::move(check)) {}

    bool IsHost(HWND foreground, DWORD processId) {
        if (foreground == nullptr || processId == 0) return false;
        if (foreground != window_ || processId != processId_) {
            window_ = foreground;
            processId_ = processId;
            result_ = check_(foreground);
        }
        return result_;
    }

private:
    std::function<bool(HWND)> check_;
    HWND window_ = nullptr;
    DWORD processId_ = 0;
    bool result_ = false;
};

}  // namespace brisel

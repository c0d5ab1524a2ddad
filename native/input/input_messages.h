#pragma once
// Classification of the window messages the hooks decide, shared by the controller's files.

#include <windows.h>

namespace brisel {

constexpr int kBriselLeftButton = 0;
constexpr int kBriselMiddleButton = 1;
constexpr int kBriselRightButton = 2;

inline bool BriselIsKeyDownMessage(unsigned message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }
inline bool BriselIsKeyUpMessage(unsigned message) { return message == WM_KEYUP || message == WM_SYSKEYUP; }

inline bool BriselIsButtonDownMessage(unsigned message) {
    return message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN;
}

// Button index of a press or release message, -1 for every other mouse message.
inline int BriselButtonOfMessage(unsigned message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: return kBriselLeftButton;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: return kBriselMiddleButton;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return kBriselRightButton;
    default: return -1;
    }
}

}  // namespace brisel

#pragma once
// Finds the on-screen area of the Photoshop document the user works in: a "Static" canvas inside a
// "PSViewC" view inside an "OWL.Document", under the given Photoshop root window. The choice among
// several documents is a plain function of scored candidates, so tables drive it.

#include <windows.h>

#include <vector>

namespace brisel {

// One canvas found under a top-level window, with what the choice needs to know about it.
struct BriselViewportCandidate {
    HWND topLevel = nullptr;
    HWND documentWindow = nullptr;
    HWND viewWindow = nullptr;
    HWND canvasWindow = nullptr;
    RECT rect{};
    bool floating = false;
    // 3 focus in the canvas, 2 in the view, 1 in the document window, 0 elsewhere.
    int focusScore = 0;
    // The four windows are those of the previous resolution.
    bool matchesPrevious = false;
};

// The index of the chosen candidate, or -1: the one best focused candidate; else the only one;
// else, when none holds the focus, the previously resolved one; else none (ties stay unresolved).
int BriselChooseViewportCandidate(const std::vector<BriselViewportCandidate>& candidates);

// 3 when focus is the canvas or inside it, 2 for the view, 1 for the document window, else 0.
int BriselViewportFocusScore(HWND focus, HWND documentWindow, HWND viewWindow, HWND canvasWindow);

struct BriselDocumentViewport {
    HWND root = nullptr;
    HWND documentWindow = nullptr;
    HWND viewWindow = nullptr;
    HWND canvasWindow = nullptr;
    RECT rect{};  // the canvas's client area in screen pixels
    bool floating = false;  // the root is a floating "OWL.DocumentWindow"

    // Resolves the viewport under rootWindow of the process; false clears the record. The previous
    // record breaks ties, so the document last worked in stays chosen while the focus is elsewhere.
    bool Resolve(DWORD processId, HWND rootWindow, HWND focusWindow);
    void Clear();
    bool SameWindows(const BriselDocumentViewport& other) const;
};

}  // namespace brisel

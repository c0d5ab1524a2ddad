/*
 * Finds the screen rectangle of a document canvas among the given process's windows. Resolve
 * enumerates the process's visible, non-minimised top-level windows of two window classes.
 * VisitDescendant turns each "Static" child that sits under a "PSViewC" view under an
 * "OWL.Document" window into a scored candidate. BriselChooseViewportCandidate then picks one. The
 * record's fields from the last call are passed in as the previous choice, so when no candidate
 * holds the focus the earlier canvas stays chosen.
 */
#include "native/document_toolbar/document_viewport.h"

#include <cwchar>

namespace brisel {
namespace {

// Class names are read into 64 wide characters, so a longer name comes back cut short and can
// never equal one of the short names compared here.
bool HasClass(HWND window, const wchar_t* name) {
    wchar_t buffer[64];
    const int length = ::GetClassNameW(window, buffer, static_cast<int>(std::size(buffer)));
    return length > 0 && std::wcscmp(buffer, name) == 0;
}

// A failed lookup leaves owner at 0, and 0 is refused rather than matched.
bool OwnedBy(HWND window, DWORD processId) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    return owner != 0 && owner == processId;
}

// Maps the client area's top-left and bottom-right corners to the screen. A zero-width or
// zero-height area counts as failure, so such windows never become candidates.
bool ClientRectOnScreen(HWND window, RECT* rect) {
    RECT client{};
    if (!::GetClientRect(window, &client)) return false;
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    if (!::ClientToScreen(window, &corners[0]) || !::ClientToScreen(window, &corners[1])) return false;
    *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return !::IsRectEmpty(rect);
}

bool Intersect(const RECT& a, const RECT& b) {
    RECT common{};
    return ::IntersectRect(&common, &a, &b) != FALSE;
}

struct Search {
    DWORD processId = 0;
    HWND rootWindow = nullptr;
    HWND focusWindow = nullptr;
    BriselDocumentViewport previous;
    HWND currentTopLevel = nullptr;
    bool currentFloating = false;
    std::vector<BriselViewportCandidate> candidates;
};

BOOL CALLBACK VisitDescendant(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    // EnumChildWindows also reaches nested children, so canvases at any depth are found. Only
    // visible "Static" windows of the process go further.
    if (!::IsWindowVisible(window) || !OwnedBy(window, search.processId) || !HasClass(window, L"Static")) return TRUE;
    HWND view = nullptr;
    HWND document = nullptr;
    // Walks up from the canvas. The nearest "PSViewC" ancestor becomes the view, then the nearest
    // "OWL.Document" above that view becomes the document. An "OWL.Document" between the canvas
    // and the view is passed over, and the walk stops before reaching the top-level window.
    for (HWND ancestor = ::GetAncestor(window, GA_PARENT); ancestor != nullptr && ancestor != search.currentTopLevel;
         ancestor = ::GetAncestor(ancestor, GA_PARENT)) {
        if (view == nullptr) {
            if (HasClass(ancestor, L"PSViewC")) view = ancestor;
        } else if (HasClass(ancestor, L"OWL.Document")) {
            document = ancestor;
            break;
        }
    }
    if (view == nullptr || document == nullptr) return TRUE;
    if (::GetAncestor(document, GA_ROOT) != search.currentTopLevel) return TRUE;
    if (!::IsWindowVisible(view) || !::IsWindowVisible(document)) return TRUE;
    if (!OwnedBy(view, search.processId) || !OwnedBy(document, search.processId)) return TRUE;
    RECT documentRect{};
    RECT viewRect{};
    RECT canvasRect{};
    if (!ClientRectOnScreen(document, &documentRect) || !ClientRectOnScreen(view, &viewRect) ||
        !ClientRectOnScreen(window, &canvasRect)) {
        return TRUE;
    }
    // The rectangles must overlap in a chain, document with view and view with canvas, so a canvas
    // lying outside its view is dropped.
    if (!Intersect(documentRect, viewRect) || !Intersect(viewRect, canvasRect)) return TRUE;
    // Every matching top-level window of the process is searched, but only canvases under the
    // requested root are kept. So floating is true only when the root itself has the floating
    // class.
    if (search.currentTopLevel != search.rootWindow) return TRUE;

    BriselViewportCandidate candidate;
    candidate.topLevel = search.currentTopLevel;
    candidate.documentWindow = document;
    candidate.viewWindow = view;
    candidate.canvasWindow = window;
    candidate.rect = canvasRect;
    candidate.floating = search.currentFloating;
    candidate.focusScore = BriselViewportFocusScore(search.focusWindow, document, view, window);
    // All four handles must equal the previous record's, so a canvas re-created under the same
    // view does not count as the previous one.
    candidate.matchesPrevious = search.previous.root == candidate.topLevel &&
                                search.previous.documentWindow == document && search.previous.viewWindow == view &&
                                search.previous.canvasWindow == window;
    search.candidates.push_back(candidate);
    return TRUE;
}

BOOL CALLBACK VisitTopLevel(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    if (!::IsWindowVisible(window) || ::IsIconic(window) || !OwnedBy(window, search.processId)) return TRUE;
    const bool photoshop = HasClass(window, L"Photoshop");
    const bool floating = !photoshop && HasClass(window, L"OWL.DocumentWindow");
    if (!photoshop && !floating) return TRUE;
    search.currentTopLevel = window;
    search.currentFloating = floating;
    ::EnumChildWindows(window, VisitDescendant, context);
    return TRUE;
}

}  // namespace

int BriselViewportFocusScore(HWND focus, HWND documentWindow, HWND viewWindow, HWND canvasWindow) {
    if (focus == nullptr) return 0;
    if (focus == canvasWindow || ::IsChild(canvasWindow, focus)) return 3;
    if (focus == viewWindow || ::IsChild(viewWindow, focus)) return 2;
    if (focus == documentWindow || ::IsChild(documentWindow, focus)) return 1;
    return 0;
}

// Example: scores {0, 3, 2} return 1. Scores {2, 2} tie and return -1, even if one of them matches
// the previous record. Scores {0, 0} with the second marked previous return 1. A lone candidate is
// returned whatever its score.
int BriselChooseViewportCandidate(const std::vector<BriselViewportCandidate>& candidates) {
    int best = -1;
    int bestScore = 0;
    int bestCount = 0;
    int previous = -1;
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
        const BriselViewportCandidate& candidate = candidates[static_cast<std::size_t>(i)];
        if (candidate.matchesPrevious) previous = i;
        if (candidate.focusScore > bestScore) {
            best = i;
            bestScore = candidate.focusScore;
            bestCount = 1;
        } else if (candidate.focusScore != 0 && candidate.focusScore == bestScore) {
            ++bestCount;
        }
    }
    if (bestScore > 0 && bestCount == 1) return best;
    if (candidates.size() == 1) return 0;
    if (bestScore == 0 && previous >= 0) return previous;
    return -1;
}

void BriselDocumentViewport::Clear() { *this = BriselDocumentViewport{}; }

bool BriselDocumentViewport::SameWindows(const BriselDocumentViewport& other) const {
    return root == other.root && documentWindow == other.documentWindow && viewWindow == other.viewWindow &&
           canvasWindow == other.canvasWindow;
}

bool BriselDocumentViewport::Resolve(DWORD processId, HWND rootWindow, HWND focusWindow) {
    if (processId == 0 || rootWindow == nullptr || !OwnedBy(rootWindow, processId)) {
        Clear();
        return false;
    }
    Search search;
    search.processId = processId;
    search.rootWindow = rootWindow;
    search.focusWindow = focusWindow;
    search.previous = *this;
    ::EnumWindows(VisitTopLevel, reinterpret_cast<LPARAM>(&search));
    const int chosen = BriselChooseViewportCandidate(search.candidates);
    if (chosen < 0) {
        Clear();
        return false;
    }
    const BriselViewportCandidate& candidate = search.candidates[static_cast<std::size_t>(chosen)];
    root = candidate.topLevel;
    documentWindow = candidate.documentWindow;
    viewWindow = candidate.viewWindow;
    canvasWindow = candidate.canvasWindow;
    rect = candidate.rect;
    floating = candidate.floating;
    return true;
}

}  // namespace brisel

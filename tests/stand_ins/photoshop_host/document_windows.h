#pragma once
// The simulated host's document windows, in the hierarchy Photoshop gives them: an "OWL.Document"
// holding a "PSViewC" view whose "Static" child is the canvas. Documents live in the main window or
// in a floating top-level "OWL.DocumentWindow". Commands (numbers in pixels, documents by index):
//   document-new <x> <y> <w> <h>     a document in the main window's client area
//   document-float <x> <y> <w> <h>   a floating document window on the screen
//   document-move <i> <x> <y>, document-resize <i> <w> <h>
//   document-focus <i>               the document's window in front, the keyboard focus on its canvas
//   document-minimize, document-restore   the main window
// Each reports "host.document" with the document's index and its canvas rectangle on the screen.

#include "tests/stand_ins/photoshop_host/host_commands.h"

#include <string>

namespace brisel::stand_in {

// Registers the window classes and creates the first document (index 0), filling the main window.
void CreateFirstDocument(HostState& state, HINSTANCE instance);

// Keeps the first document filling the main window's client area (less a 40-pixel frame).
void FitFirstDocument(HostState& state, int clientWidth, int clientHeight);

// Runs a "document-..." command; false when the name is not one of them.
bool RunDocumentCommand(HostState& state, const std::wstring& name, const std::wstring& argument);

// Tests send a command line while the host runs as WM_COPYDATA with this dwData.
constexpr ULONG_PTR kHostCommandCopyData = 0x42534C48;  // "HLSB"

}  // namespace brisel::stand_in

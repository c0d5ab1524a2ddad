#pragma once
// A test's user at a modal dialog: dialog_answerer.exe, run as a process of its own, waits for the
// next dialog of a process (a message box or the common file dialog), answers it and reports what
// the dialog showed. Start it before the click that opens the dialog.

#include "native/app/scoped_win.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <string>

namespace brisel::test {

class DialogAnswer {
public:
    // Presses a button: "IDOK", "IDCANCEL", "IDYES", "IDNO" or the button's caption.
    static DialogAnswer Press(DWORD process_id, const std::wstring& button, DWORD timeout_ms = 30000);
    // Types a path into the file dialog's name box and accepts it.
    static DialogAnswer ChoosePath(DWORD process_id, const std::wstring& path, DWORD timeout_ms = 30000);

    DialogAnswer(DialogAnswer&&) = default;
    DialogAnswer& operator=(DialogAnswer&&) = default;
    ~DialogAnswer();

    // Waits for the answerer to end: {"title", "text", "buttons", "defaultButton", "answered",
    // "closed"} of the dialog, or {"error"} when no dialog came (or the answerer could not run).
    nlohmann::json Result();

private:
    DialogAnswer() = default;
    static DialogAnswer Start(DWORD process_id, const std::wstring& answer, DWORD timeout_ms);

    ScopedHandle process_;
    ScopedHandle output_;
    DWORD timeout_ms_ = 0;
};

}  // namespace brisel::test

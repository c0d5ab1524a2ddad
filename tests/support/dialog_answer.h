#pragma once
// A test's user at a modal dialog: waits, on a thread of its own, for the next dialog of a process (a
// message box or the common file dialog), answers it and reports what the dialog showed. Start it
// before the click that opens the dialog. A thread rather than a process: Wine now and then fails to
// start a process under load (ERROR_INTERNAL_ERROR), and a dialog nobody answers stays open and
// takes the tests after it down too.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace brisel::test {

struct DialogRequest {
    DWORD processId = 0;
    std::wstring caption;  // empty: any dialog of the process
    DWORD timeoutMs = 30000;
    std::wstring press;  // "IDOK", "IDCANCEL", "IDYES", "IDNO" or the button's caption
    std::wstring path;   // typed into the file dialog's name box and accepted
};

// Waits for the dialog and answers it: {"title", "text" (the dialog's static texts joined by "\n"),
// "buttons": [{"id", "text"}], "defaultButton" (its id, 0 for none), "answered", "closed"}, or
// {"error"} when no dialog came in time or `stop` was set first.
nlohmann::json AnswerDialog(const DialogRequest& request, const std::atomic<bool>& stop);

class DialogAnswer {
public:
    // Presses a button: "IDOK", "IDCANCEL", "IDYES", "IDNO" or the button's caption.
    static DialogAnswer Press(DWORD process_id, const std::wstring& button, DWORD timeout_ms = 30000);
    // Types a path into the file dialog's name box and accepts it.
    static DialogAnswer ChoosePath(DWORD process_id, const std::wstring& path, DWORD timeout_ms = 30000);

    DialogAnswer(DialogAnswer&&) = default;
    DialogAnswer& operator=(DialogAnswer&&) = delete;
    ~DialogAnswer();

    // Waits for the answer to end; what AnswerDialog reports.
    nlohmann::json Result();

private:
    struct State {
        std::atomic<bool> stop{false};
        nlohmann::json result;
    };
    explicit DialogAnswer(const DialogRequest& request);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace brisel::test

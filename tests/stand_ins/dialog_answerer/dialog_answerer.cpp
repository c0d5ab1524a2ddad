// dialog_answerer.exe --pid=<process id> [--caption=<title>] [--timeout=<ms>] (--press=<button> | --path=<path>)
//
// Answers a modal dialog of another process as a user would: waits for a visible, enabled dialog
// (class "#32770": a message box or the common file dialog) of that process, answers it, and prints
// what the dialog showed as one JSON line on stdout. The answer:
//   --press=IDOK|IDCANCEL|IDYES|IDNO|<caption>   presses that button (by control id, or by its caption
//                                                without the '&' mnemonic);
//   --path=<path>                                types the path into the file dialog's name box and
//                                                accepts, once more if the dialog only navigated there.
// The line: {"title", "text" (the dialog's static texts joined by "\n"), "buttons": [{"id", "text"}],
// "defaultButton" (its id, 0 for none), "answered", "closed"}. Exit 0 when the dialog closed after the
// answer, 1 when it stayed open, 2 on a bad command line, 3 when no dialog came within the time-out
// (default 30000 ms), with {"error"}.

#include "tests/support/dialog_answer.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

bool Option(const std::wstring& argument, const wchar_t* name, std::wstring* value) {
    const std::wstring prefix = std::wstring(L"--") + name + L"=";
    if (argument.compare(0, prefix.size(), prefix) != 0) return false;
    *value = argument.substr(prefix.size());
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    brisel::test::DialogRequest request;
    std::wstring value;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (Option(argument, L"pid", &value)) request.processId = std::wcstoul(value.c_str(), nullptr, 10);
        else if (Option(argument, L"timeout", &value)) request.timeoutMs = std::wcstoul(value.c_str(), nullptr, 10);
        else if (Option(argument, L"caption", &value)) request.caption = value;
        else if (Option(argument, L"press", &value)) request.press = value;
        else if (Option(argument, L"path", &value)) request.path = value;
    }
    if (request.processId == 0 || request.press.empty() == request.path.empty()) {
        std::fputs("usage: dialog_answerer --pid=<id> [--caption=<title>] [--timeout=<ms>] (--press=<button> | --path=<path>)\n",
                   stderr);
        return 2;
    }
    const std::atomic<bool> never{false};
    const nlohmann::json report = brisel::test::AnswerDialog(request, never);
    const std::string text = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (report.contains("error")) return 3;
    return report.value("closed", false) ? 0 : 1;
}

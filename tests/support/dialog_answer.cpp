#include "tests/support/dialog_answer.h"

#include "tests/support/test_support.h"

namespace brisel::test {

DialogAnswer DialogAnswer::Press(DWORD process_id, const std::wstring& button, DWORD timeout_ms) {
    return Start(process_id, L"--press=" + button, timeout_ms);
}

DialogAnswer DialogAnswer::ChoosePath(DWORD process_id, const std::wstring& path, DWORD timeout_ms) {
    return Start(process_id, L"--path=" + path, timeout_ms);
}

DialogAnswer DialogAnswer::Start(DWORD process_id, const std::wstring& answer, DWORD timeout_ms) {
    DialogAnswer started;
    started.timeout_ms_ = timeout_ms;
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inheritable, 0)) return started;
    started.output_.Reset(read);
    const ScopedHandle child_end(write);
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = Quote(SiblingPath(L"dialog_answerer.exe")) + L" --pid=" + std::to_wstring(process_id) +
                           L" --timeout=" + std::to_wstring(timeout_ms) + L" " + Quote(answer);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                         &info)) {
        ::CloseHandle(info.hThread);
        started.process_.Reset(info.hProcess);
    }
    return started;
}

DialogAnswer::~DialogAnswer() {
    // An answer nobody waited for must not take a later test's dialog.
    if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.Get(), 1);
}

nlohmann::json DialogAnswer::Result() {
    if (!process_ || !output_) return nlohmann::json{{"error", "the answerer did not start"}};
    // The answerer gives up after its own time-out; the margin covers its answer and start.
    if (::WaitForSingleObject(process_.Get(), timeout_ms_ + 15000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process_.Get(), 1);
        return nlohmann::json{{"error", "the answerer did not end"}};
    }
    std::string text;
    char buffer[4096];
    DWORD available = 0;
    while (::PeekNamedPipe(output_.Get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        DWORD read = 0;
        if (!::ReadFile(output_.Get(), buffer, sizeof(buffer), &read, nullptr) || read == 0) break;
        text.append(buffer, read);
    }
    const nlohmann::json result = nlohmann::json::parse(text, nullptr, false);
    return result.is_object() ? result : nlohmann::json{{"error", "unreadable answer: " + text}};
}

}  // namespace brisel::test

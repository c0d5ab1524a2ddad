#include "tests/support/companion_harness.h"

#include "native/app/json_object_decoder.h"

#include <map>

namespace brisel::test {

ChildProcess::~ChildProcess() { Terminate(); }

ChildProcess ChildProcess::Start(const std::wstring& command_line,
                                 const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    ChildProcess child;
    std::wstring block = BuildEnvironmentBlock(environment);
    std::wstring line = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                          environment.empty() ? nullptr : block.data(), nullptr, &startup, &info)) {
        return child;
    }
    ::CloseHandle(info.hThread);
    child.process_.Reset(info.hProcess);
    child.process_id_ = info.dwProcessId;
    child.thread_id_ = info.dwThreadId;
    return child;
}

ChildProcess ChildProcess::Open(DWORD process_id) {
    ChildProcess child;
    child.process_.Reset(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, process_id));
    if (child.process_) child.process_id_ = process_id;
    return child;
}

std::optional<DWORD> ChildProcess::Wait(DWORD timeout_ms) {
    if (!process_) return std::nullopt;
    if (::WaitForSingleObject(process_.Get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.Get(), &code)) return std::nullopt;
    return code;
}

void ChildProcess::Terminate() {
    if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.Get(), 0xDEAD);
        ::WaitForSingleObject(process_.Get(), 5000);
    }
}

std::vector<nlohmann::json> ReadJsonLines(const std::wstring& path) {
    std::vector<nlohmann::json> objects;
    std::string text;
    if (!ReadFileBytes(path, &text)) return objects;
    for (const std::string& line : SplitLines(text)) {
        nlohmann::json object;
        if (BriselDecodeJsonObject(line, &object)) objects.push_back(std::move(object));
    }
    return objects;
}

std::optional<nlohmann::json> WaitForJsonEvent(const std::wstring& path, const std::string& event, DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    for (;;) {
        for (const nlohmann::json& object : ReadJsonLines(path)) {
            if (BriselJsonStringEquals(object, "event", event)) return object;
        }
        if (::GetTickCount64() >= deadline) return std::nullopt;
        ::Sleep(50);
    }
}

}  // namespace brisel::test

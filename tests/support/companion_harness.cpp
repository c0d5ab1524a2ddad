#include <winsock2.h>
#include <ws2tcpip.h>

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

std::uint16_t FreeLoopbackPort() {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    std::uint16_t port = 0;
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        SOCKET v4 = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        ::bind(v4, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        int length = sizeof(address);
        ::getsockname(v4, reinterpret_cast<sockaddr*>(&address), &length);
        SOCKET v6 = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in6 address6{};
        address6.sin6_family = AF_INET6;
        address6.sin6_addr = in6addr_loopback;
        address6.sin6_port = address.sin_port;
        if (::bind(v6, reinterpret_cast<sockaddr*>(&address6), sizeof(address6)) == 0) port = ::ntohs(address.sin_port);
        ::closesocket(v4);
        ::closesocket(v6);
    }
    ::WSACleanup();
    return port;
}

void SendKey(unsigned virtual_key, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtual_key);
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ::SendInput(1, &input, sizeof(input));
}

namespace {

bool CursorAt(POINT target) {
    POINT now{};
    return ::GetCursorPos(&now) && now.x == target.x && now.y == target.y;
}

bool WaitForCursor(POINT target, DWORD timeout_ms) {
    const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
    while (!CursorAt(target)) {
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(10);
    }
    return true;
}

}  // namespace

bool MoveCursorTo(POINT target) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    LONG x = ::MulDiv(target.x, 65535, width - 1);
    LONG y = ::MulDiv(target.y, 65535, height - 1);
    // Normalised coordinates may round to a neighbouring pixel; correct by where the move landed.
    for (int attempt = 0; attempt < 4; ++attempt) {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = x;
        input.mi.dy = y;
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        ::SendInput(1, &input, sizeof(input));
        if (WaitForCursor(target, 1000)) return true;
        POINT now{};
        ::GetCursorPos(&now);
        x += (target.x - now.x) * 65536 / width;
        y += (target.y - now.y) * 65536 / height;
    }
    return false;
}

}  // namespace brisel::test

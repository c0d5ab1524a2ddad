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
        child.start_error_ = ::GetLastError();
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

bool MoveCursorTo(POINT target) {
    // Under Wine a move that low-level hooks take moves the window server's cursor once they have
    // answered but never the X pointer, and the cursor is read back from the X pointer 100 ms after
    // its last move: a hooked application asking a little later would find the pointer where it was.
    // So the pointer is put there first, and the move then passes the hooks as a device's would.
    if (!::SetCursorPos(target.x, target.y)) return false;
    const LONGLONG width = ::GetSystemMetrics(SM_CXSCREEN);
    const LONGLONG height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // The smallest normalised coordinates that map back to the pixel (coordinate * size / 65536).
    input.mi.dx = static_cast<LONG>((target.x * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>((target.y * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Returns once the hooks have answered the move (or timed out). The cursor cannot tell whether
    // they let it through: SetCursorPos has put it there already.
    return ::SendInput(1, &input, sizeof(input)) == 1;
}

}  // namespace brisel::test

/*
 * Runs a helper executable as a child process and talks to it one JSON line at a time. Start links
 * the child's stdin and stdout to two pipes, keeps the parent's ends, and reads the child's first
 * line as its greeting. Send writes one line and then blocks in ReadLine until a reply line
 * arrives. ReadLine keeps any bytes after that line in buffered_ for the next call. The destructor
 * kills a child that is still running.
 */
#include "tests/skewline/scripted_process.h"

namespace brisel::test {

std::unique_ptr<ScriptedProcess> ScriptedProcess::Start(const std::wstring& command_line) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE child_in_read = nullptr, child_in_write = nullptr, child_out_read = nullptr, child_out_write = nullptr;
    if (!::CreatePipe(&child_in_read, &child_in_write, &inherit, 0)) return nullptr;
    ScopedHandle in_read(child_in_read), in_write(child_in_write);
    if (!::CreatePipe(&child_out_read, &child_out_write, &inherit, 0)) return nullptr;
    ScopedHandle out_read(child_out_read), out_write(child_out_write);
    ::SetHandleInformation(in_write.Get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(out_read.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read.Get();
    startup.hStdOutput = out_write.Get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command-line buffer, so it gets a modifiable copy.
    std::wstring command = command_line;
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &info)) {
        return nullptr;
    }
    ::CloseHandle(info.hThread);
    auto process = std::unique_ptr<ScriptedProcess>(new ScriptedProcess());
    process->process_.Reset(info.hProcess);
    process->processId_ = info.dwProcessId;
    process->input_ = std::move(in_write);
    process->output_ = std::move(out_read);
    // Our copies of the child's ends go, so a child that ends breaks the pipe instead of hanging us.
    in_read.Reset();
    out_write.Reset();
    // Blocks until the child prints its first line or closes its stdout.
    process->greeting_ = process->ReadLine();
    return process;
}

ScriptedProcess::~ScriptedProcess() {
    // The zero timeout only polls, so a child that has already exited is left alone.
    if (process_ && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) Kill();
}

nlohmann::json ScriptedProcess::ReadLine() {
    for (;;) {
        const std::size_t newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // With exceptions off, a malformed line comes back as a discarded value instead of
            // throwing.
            return nlohmann::json::parse(line, nullptr, false);
        }
        char chunk[512];
        DWORD read = 0;
        // End of file or a broken pipe gives null JSON, and an unterminated tail stays in
        // buffered_.
        if (!::ReadFile(output_.Get(), chunk, sizeof(chunk), &read, nullptr) || read == 0) return nlohmann::json();
        buffered_.append(chunk, read);
    }
}

nlohmann::json ScriptedProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    // If the write fails, nothing is read and null JSON is returned.
    if (!::WriteFile(input_.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return nlohmann::json();
    }
    return ReadLine();
}

DWORD ScriptedProcess::WaitForExit() {
    ::WaitForSingleObject(process_.Get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process_.Get(), &code);
    return code;
}

void ScriptedProcess::Kill() {
    ::TerminateProcess(process_.Get(), 9);
    ::WaitForSingleObject(process_.Get(), INFINITE);
}

}  // namespace brisel::test

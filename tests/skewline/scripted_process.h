#pragma once
// A child process driven one line at a time over its standard input and output: each command line
// is answered with one JSON line. Used for the channel's peers, which must live in processes of
// their own.

#include "native/app/scoped_win.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace brisel::test {

class ScriptedProcess {
public:
    // Starts the program and reads its greeting line (Greeting()); null when it could not start.
    static std::unique_ptr<ScriptedProcess> Start(const std::wstring& command_line);
    ~ScriptedProcess();

    // Sends one command and waits for its answer; a null JSON value when the process ended first.
    nlohmann::json Send(const std::string& line);
    const nlohmann::json& Greeting() const { return greeting_; }
    DWORD ProcessId() const { return processId_; }
    HANDLE Handle() const { return process_.Get(); }
    // Waits for the process to end (it was told to) and gives its exit code.
    DWORD WaitForExit();
    // Ends the process at once, as a crash would.
    void Kill();

private:
    nlohmann::json ReadLine();

    ScopedHandle process_;
    ScopedHandle input_;
    ScopedHandle output_;
    DWORD processId_ = 0;
    std::string buffered_;
    nlohmann::json greeting_;
};

}  // namespace brisel::test

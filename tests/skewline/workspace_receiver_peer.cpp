// A HUD receiver of the workspace input channel in a process of its own, for tests that need more
// than one receiver or a receiver that crashes.
// Usage: workspace_receiver_peer --photoshop-pid=<n> --photoshop-creation=<n> --test-id=<id>
// Commands (one a line, each answered with one JSON line): poll, take, ack, complete <code>,
// failure, retire, exit (destroys the session, which retires it), crash (ends at once).

#include "native/skewline/workspace_input_session.h"

#include <windows.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

std::wstring Argument(int argc, wchar_t** argv, const std::wstring& prefix) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg.compare(0, prefix.size(), prefix) == 0) return arg.substr(prefix.size());
    }
    return {};
}

std::string Bool(bool value) { return value ? "true" : "false"; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const brisel::BriselProcessIdentity photoshop{std::stoull(L"0" + Argument(argc, argv, L"--photoshop-pid=")),
                                                  std::stoull(L"0" + Argument(argc, argv, L"--photoshop-creation="))};
    auto session = std::make_unique<brisel::BriselWorkspaceInputSession>(photoshop, Argument(argc, argv, L"--test-id="));
    brisel::BriselWorkspaceInputHandoff handoff;
    std::cout << "{\"ok\":true,\"pid\":" << ::GetCurrentProcessId() << "}" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream arguments(line);
        std::string command;
        arguments >> command;
        if (command == "poll") {
            const int result = session->Poll();
            std::cout << "{\"result\":" << result << ",\"active\":" << Bool(session->IsHandoffActive()) << "}" << std::endl;
        } else if (command == "take") {
            const bool taken = session->TakeHandoffRequest(&handoff);
            std::cout << "{\"taken\":" << Bool(taken) << ",\"serial\":" << handoff.serial
                      << ",\"generation\":" << handoff.receiverGeneration << "}" << std::endl;
        } else if (command == "ack") {
            session->AcknowledgeHudRelease(handoff);
            std::cout << "{\"ok\":true}" << std::endl;
        } else if (command == "complete") {
            std::uint64_t code = 0;
            arguments >> code;
            session->CompleteHandoff(handoff, brisel::BriselWorkspaceInputError{code, 0});
            std::cout << "{\"ok\":true}" << std::endl;
        } else if (command == "failure") {
            brisel::BriselWorkspaceInputError error;
            const bool taken = session->TakeFailure(&error);
            std::cout << "{\"taken\":" << Bool(taken) << ",\"code\":" << error.code << ",\"system\":" << error.system
                      << "}" << std::endl;
        } else if (command == "retire") {
            std::cout << "{\"result\":" << session->Retire() << "}" << std::endl;
        } else if (command == "exit") {
            session.reset();
            std::cout << "{\"ok\":true}" << std::endl;
            return 0;
        } else if (command == "crash") {
            std::cout << "{\"ok\":true}" << std::endl;
            ::TerminateProcess(::GetCurrentProcess(), 9);
        } else {
            std::cout << "{\"error\":\"unknown-command\"}" << std::endl;
        }
    }
    return 0;
}

// The publisher side of the workspace input channel, as the sibling plug-in runs it, and an
// independent reader of the HUD's receiver block. Written from the block layouts alone (it shares
// no code with the companion's channel), so a layout fault on either side shows up in tests.
//
// Usage: workspace_input_publisher --photoshop-pid=<n> --photoshop-creation=<n> [--test-id=<id>]
// Reads one command a line on stdin and answers each with one JSON line on stdout:
//   create                 take the publisher lease and create (or take over) the session block
//   begin [state]          a new handoff: next serial, state 1 (or the given state), phase 1
//   phase <n>              change only the phase of the current handoff
//   end                    the handoff ends: state 0
//   read-receiver          the receiver block's words by name
//   poke <word>=<value>... writes words of the session block as they are, without the sequence guard
//   lock | unlock          hold or release the rendezvous mutex
//   abandon                end the process while holding the rendezvous
//   crash                  end the process at once (no clean-up)
//   exit                   end the process normally
// Every session block write other than poke holds the rendezvous and advances the sequence.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Word 0 of the session block; Create trusts an existing block's serial and handoff state only
// when its word 0 equals this value.
constexpr std::uint64_t kMagic = 0x5156574953455331ull;  // bytes "1SESIWVQ" in memory
// Thirteen 8-byte words, matching the words array in Create and the bound Poke checks (word < 13).
constexpr DWORD kSessionBytes = 104;
// Eighteen 8-byte words, one for each name in kReceiverFields.
constexpr DWORD kReceiverBytes = 144;

// Position here is the word index: ReadReceiver prints copy[i] under kReceiverFields[i], so the
// order and the count of 18 must track the receiver block layout.
const char* const kReceiverFields[] = {"magic",
                                       "version",
                                       "size",
                                       "sequence",
                                       "receiverPid",
                                       "receiverCreationTime",
                                       "photoshopPid",
                                       "photoshopCreationTime",
                                       "generation",
                                       "state",
                                       "handoffPhotoshopPid",
                                       "handoffPhotoshopCreationTime",
                                       "handoffPublisherPid",
                                       "handoffPublisherCreationTime",
                                       "handoffSerial",
                                       "reply",
                                       "code",
                                       "systemError"};

// State kept across stdin commands; handles are opened on first use and kept until the process
// ends.
struct Publisher {
    std::uint64_t photoshopPid = 0;
    std::uint64_t photoshopCreation = 0;
    std::uint64_t selfPid = 0;
    std::uint64_t selfCreation = 0;
    // Every kernel object name is built from base, and --test-id appends a suffix so concurrent
    // tests use separate objects.
    std::wstring base = L"Local\\VANTRELL.QVWorkspaceInput.v1";
    HANDLE rendezvous = nullptr;
    HANDLE lease = nullptr;
    HANDLE sessionMapping = nullptr;
    // Session words by index: 0 magic, 1 version, 2 size, 3 sequence, 4 and 5 photoshopPid and
    // creation, 6 and 7 publisher pid and creation, 8 serial, 9 state, 10 phase, 11 and 12 zero.
    std::uint64_t* session = nullptr;
    HANDLE receiverMapping = nullptr;
    const std::uint64_t* receiver = nullptr;
    // Set by the lock command; while true, Lock returns 0 without waiting and Unlock leaves the
    // mutex owned.
    bool holding = false;

    // For example, pid 1234 created at 5678 gives "1234.5678", so lease and session names are per
    // process instance, not just per pid.
    std::wstring Key() const { return std::to_wstring(photoshopPid) + L"." + std::to_wstring(photoshopCreation); }
};

// The win32 field also carries non-system codes: Create passes the Lock status or 5023 here.
std::string Error(const char* what, DWORD error) {
    return std::string("{\"ok\":false,\"error\":\"") + what + "\",\"win32\":" + std::to_string(error) + "}";
}

// Combines the two FILETIME halves into one 64-bit count; if GetProcessTimes fails, the
// zero-initialised time gives 0.
std::uint64_t ProcessCreation(HANDLE process) {
    FILETIME creation{}, exit{}, kernel{}, user{};
    ::GetProcessTimes(process, &creation, &exit, &kernel, &user);
    return (static_cast<std::uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
}

// 0 held, 1 busy, 2 abandoned (held), 3 failed.
int Lock(Publisher& p) {
    // A lock taken by the lock command is reported as already held, so command handlers run under
    // it.
    if (p.holding) return 0;
    // CreateMutexW opens the named mutex if another process made it first, so both sides share one
    // rendezvous.
    if (p.rendezvous == nullptr) p.rendezvous = ::CreateMutexW(nullptr, FALSE, (p.base + L".Rendezvous").c_str());
    if (p.rendezvous == nullptr) return 3;
    // A zero timeout never blocks: contention comes back as 1 (busy). WAIT_ABANDONED still grants
    // ownership after a dead owner, so 2 must be released like 0.
    switch (::WaitForSingleObject(p.rendezvous, 0)) {
        case WAIT_OBJECT_0: return 0;
        case WAIT_ABANDONED: return 2;
        case WAIT_TIMEOUT: return 1;
        default: return 3;
    }
}

void Unlock(Publisher& p, int locked) {
    // Releases only an acquisition this call's Lock made (0 or 2), never one the lock command is
    // holding.
    if (!p.holding && (locked == 0 || locked == 2)) ::ReleaseMutex(p.rendezvous);
}

void GuardedWrite(Publisher& p, std::uint64_t word, std::uint64_t value) {
    // Sequence lock: the sequence is odd while a word changes and even afterwards, e.g. 4 becomes
    // 5, the word is written, then 6. A reader that sees the same even value before and after its
    // copy saw no torn write.
    volatile LONG64* sequence = reinterpret_cast<volatile LONG64*>(&p.session[3]);
    const std::uint64_t s = static_cast<std::uint64_t>(*sequence);
    ::InterlockedExchange64(sequence, static_cast<LONG64>(s + 1));
    p.session[word] = value;
    ::InterlockedExchange64(sequence, static_cast<LONG64>(s + 2));
}

std::string Create(Publisher& p) {
    p.lease = ::CreateMutexW(nullptr, TRUE, (p.base + L".PublisherLease." + p.Key()).c_str());
    // ERROR_ALREADY_EXISTS means the lease name for this key is already taken, so only one
    // publisher per key gets past this check.
    if (p.lease == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS) return Error("publisher-lease", ::GetLastError());
    const int locked = Lock(p);
    // The Lock status (1 busy, 3 failed) goes into the win32 field.
    if (locked == 1 || locked == 3) return Error("rendezvous", locked);
    p.sessionMapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSessionBytes,
                                            (p.base + L".Session." + p.Key()).c_str());
    // Read immediately, before any other call can change the last error.
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (p.sessionMapping == nullptr) {
        Unlock(p, locked);
        return Error("session-mapping", ::GetLastError());
    }
    p.session = static_cast<std::uint64_t*>(::MapViewOfFile(p.sessionMapping, FILE_MAP_WRITE, 0, 0, kSessionBytes));
    if (p.session == nullptr) {
        Unlock(p, locked);
        return Error("session-view", ::GetLastError());
    }
    std::uint64_t serial = 0;
    if (existed && p.session[0] == kMagic) {
        // Any live handoff (nonzero state and serial) in an existing block is refused, whichever
        // publisher recorded it.
        if (p.session[9] != 0 && p.session[8] != 0) {
            Unlock(p, locked);
            return Error("other-publisher-handoff", 5023);
        }
        // The serial continues only when the block already names this very process as publisher;
        // otherwise handoffs restart from 0.
        if (p.session[6] == p.selfPid && p.session[7] == p.selfCreation) serial = p.session[8];
    }
    const std::uint64_t words[13] = {kMagic,          1,     kSessionBytes, 0, p.photoshopPid, p.photoshopCreation,
                                     p.selfPid,       p.selfCreation, serial, 0, 0,             0,
                                     0};
    volatile LONG64* sequence = reinterpret_cast<volatile LONG64*>(&p.session[3]);
    std::uint64_t s = static_cast<std::uint64_t>(*sequence);
    // An odd sequence left by a writer that died mid-write is rounded up, e.g. 7 becomes 8, then 9
    // during the rewrite and 10 after.
    if (s & 1) s += 1;
    ::InterlockedExchange64(sequence, static_cast<LONG64>(s + 1));
    for (int i = 0; i < 13; ++i) {
        // Word 3 is skipped, so the sequence keeps rising across a takeover instead of starting
        // over at 0.
        if (i != 3) p.session[i] = words[i];
    }
    ::InterlockedExchange64(sequence, static_cast<LONG64>(s + 2));
    Unlock(p, locked);
    return "{\"ok\":true,\"existed\":" + std::string(existed ? "true" : "false") + "}";
}

std::string Change(Publisher& p, const std::string& command, std::istringstream& arguments) {
    if (p.session == nullptr) return Error("no-session-block", 0);
    const int locked = Lock(p);
    // Contention is reported as busy rather than as an error, so a test can retry.
    if (locked == 1) return "{\"ok\":false,\"busy\":true}";
    if (locked == 3) return Error("rendezvous", 0);
    if (command == "begin") {
        std::uint64_t state = 1;
        arguments >> state;
        // Serial and phase are written before state, so state turns nonzero only once they are in
        // place. Each write adds 2, e.g. sequence 10 becomes 16 after begin.
        GuardedWrite(p, 8, p.session[8] + 1);
        GuardedWrite(p, 10, 1);
        GuardedWrite(p, 9, state);
    } else if (command == "phase") {
        std::uint64_t phase = 0;
        arguments >> phase;
        GuardedWrite(p, 10, phase);
    } else {
        // The end command: state is cleared before phase.
        GuardedWrite(p, 9, 0);
        GuardedWrite(p, 10, 0);
    }
    Unlock(p, locked);
    // Sequence and serial are read after the unlock, from this process's own view.
    return "{\"ok\":true,\"serial\":" + std::to_string(p.session[8]) + ",\"sequence\":" + std::to_string(p.session[3]) + "}";
}

// Writes without the rendezvous or the sequence guard, so tests can plant torn or odd-sequence
// states. For example, "poke 9=0x2 3=7" sets state 2 and leaves the sequence odd. Items apply in
// order, and a bad item leaves earlier writes in place.
std::string Poke(Publisher& p, std::istringstream& arguments) {
    if (p.session == nullptr) return Error("no-session-block", 0);
    std::string item;
    while (arguments >> item) {
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) return Error("poke-syntax", 0);
        const std::size_t word = std::stoul(item.substr(0, equals));
        if (word >= kSessionBytes / 8) return Error("poke-word", 0);
        // Base 0 accepts decimal, 0x hex and leading-zero octal values.
        p.session[word] = std::stoull(item.substr(equals + 1), nullptr, 0);
    }
    return "{\"ok\":true}";
}

std::string ReadReceiver(Publisher& p) {
    // The receiver block is read under the same rendezvous that session writes hold.
    const int locked = Lock(p);
    if (locked == 1) return "{\"ok\":false,\"busy\":true}";
    if (locked == 3) return Error("rendezvous", 0);
    if (p.receiver == nullptr) {
        p.receiverMapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, (p.base + L".HudReceiver").c_str());
        if (p.receiverMapping == nullptr) {
            const DWORD error = ::GetLastError();
            Unlock(p, locked);
            // A missing mapping means the receiver block has not been created yet, which is
            // reported as absent rather than as a failure.
            return error == ERROR_FILE_NOT_FOUND ? "{\"ok\":false,\"absent\":true}" : Error("receiver-mapping", error);
        }
        p.receiver = static_cast<const std::uint64_t*>(::MapViewOfFile(p.receiverMapping, FILE_MAP_READ, 0, 0, kReceiverBytes));
        if (p.receiver == nullptr) {
            const DWORD error = ::GetLastError();
            Unlock(p, locked);
            return Error("receiver-view", error);
        }
    }
    std::uint64_t copy[kReceiverBytes / 8];
    // The block is copied while locked and formatted after the release, so the lock is held only
    // for the copy.
    std::memcpy(copy, p.receiver, kReceiverBytes);
    Unlock(p, locked);
    // The ninth byte stays zero to end the string; a zero byte inside the magic word cuts
    // magicBytes short.
    char bytes[9] = {};
    std::memcpy(bytes, copy, 8);
    std::string out = "{\"ok\":true,\"magicBytes\":\"" + std::string(bytes) + "\"";
    for (std::size_t i = 0; i < kReceiverBytes / 8; ++i) {
        out += ",\"" + std::string(kReceiverFields[i]) + "\":" + std::to_string(copy[i]);
    }
    return out + "}";
}

// Returns the text after the first argument that starts with prefix, or empty when none does; each
// wide character is narrowed by truncation.
std::string Argument(int argc, wchar_t** argv, const std::wstring& prefix) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg.compare(0, prefix.size(), prefix) == 0) {
            std::string out;
            for (const wchar_t c : arg.substr(prefix.size())) out.push_back(static_cast<char>(c));
            return out;
        }
    }
    return {};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Publisher p;
    // The leading "0" turns a missing argument into 0 instead of stoull throwing on an empty
    // string.
    p.photoshopPid = std::stoull("0" + Argument(argc, argv, L"--photoshop-pid="));
    p.photoshopCreation = std::stoull("0" + Argument(argc, argv, L"--photoshop-creation="));
    const std::string test_id = Argument(argc, argv, L"--test-id=");
    if (!test_id.empty()) p.base += L".Test." + std::wstring(test_id.begin(), test_id.end());
    p.selfPid = ::GetCurrentProcessId();
    p.selfCreation = ProcessCreation(::GetCurrentProcess());
    // This first line gives the test this process's pid and creation time before any command is
    // read.
    std::cout << "{\"ok\":true,\"pid\":" << p.selfPid << ",\"creationTime\":" << p.selfCreation << "}" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        // Removes the carriage return that CRLF input leaves.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream arguments(line);
        std::string command;
        arguments >> command;
        std::string reply;
        if (command == "create") {
            reply = Create(p);
        } else if (command == "begin" || command == "phase" || command == "end") {
            reply = Change(p, command, arguments);
        } else if (command == "poke") {
            reply = Poke(p, arguments);
        } else if (command == "read-receiver") {
            reply = ReadReceiver(p);
        } else if (command == "lock") {
            const int locked = Lock(p);
            // Both 0 and 2 mean ownership was gained, so both set holding.
            p.holding = locked == 0 || locked == 2;
            reply = "{\"ok\":" + std::string(p.holding ? "true" : "false") + ",\"lock\":" + std::to_string(locked) + "}";
        } else if (command == "unlock") {
            if (p.holding) ::ReleaseMutex(p.rendezvous);
            p.holding = false;
            reply = "{\"ok\":true}";
        } else if (command == "abandon") {
            // Ownership is taken if it is free and kept through ExitProcess, so the next waiter on
            // the rendezvous gets WAIT_ABANDONED.
            Lock(p);
            std::cout << "{\"ok\":true}" << std::endl;
            ::ExitProcess(0);  // the rendezvous is still held: the system abandons it
        } else if (command == "crash") {
            // The reply is flushed before termination so the test still reads it; the exit code is
            // 9.
            std::cout << "{\"ok\":true}" << std::endl;
            ::TerminateProcess(::GetCurrentProcess(), 9);
        } else if (command == "exit") {
            std::cout << "{\"ok\":true}" << std::endl;
            return 0;
        } else {
            // An empty line also ends up here, since command stays empty.
            reply = Error("unknown-command", 0);
        }
        // std::endl flushes, so each reply reaches the reading test before the next command is
        // read.
        std::cout << reply << std::endl;
    }
    return 0;
}

// ffmpeg.exe stand-in. A GUI program, so starting it with CREATE_NO_WINDOW makes no console host
// that could outlive it holding the test runner's output.
//
// With BRISEL_FFMPEG_STAND_IN_SCRIPT naming a script file, it follows the script, one command a line:
//   record-arguments     writes its arguments, one a line (UTF-8), to <script>.arguments
//   record-pid           writes its process id to <script>.pid
//   record-inputs        writes the names in the folder of the -i pattern to <script>.inputs
//   progress <text>      appends <text> to the -progress file, "\n" written as a line feed
//   create-output        writes a few bytes to the output file (the last argument)
//   sleep <ms>           waits
//   hang                 waits for ever (until terminated)
//   exit <code>          exits with <code>
// Without it, it runs Debian's /usr/bin/ffmpeg with the same arguments (paths made Unix paths)
// through /bin/sh, and exits with its exit code, which a shell script writes to a file because a
// Windows parent cannot wait for a Unix child under Wine.
//
// FFmpeg 5.1 drops the hold of the last input frame when a filter runs (later releases keep it),
// so the encode would end up to one input frame short of the F output frames the add-on checks.
// For 5.1 only, the stand-in holds the last frame with tpad and caps the output at F, the
// denominator of the -framerate text.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

void WriteLog(const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool AppendFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    return ok && written == bytes.size();
}

// Written under another name and renamed into place: whoever sees the file sees all of it. A test
// takes the pid file's appearance as the sign that the process runs, and may stop it right away.
bool PublishFile(const std::wstring& path, const std::string& bytes) {
    const std::wstring temporary = path + L".tmp";
    ::DeleteFileW(temporary.c_str());
    return AppendFile(temporary, bytes) &&
           ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

std::wstring ArgumentAfter(const std::vector<std::wstring>& arguments, const wchar_t* option) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option) return arguments[i + 1];
    }
    return {};
}

int RunScript(const std::wstring& script, const std::vector<std::wstring>& arguments) {
    std::ifstream in(script.c_str(), std::ios::binary);
    if (!in) {
        WriteLog("stand-in: no script\n");
        return 90;
    }
    const std::wstring progress = ArgumentAfter(arguments, L"-progress");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "record-arguments") {
            std::string text;
            for (const std::wstring& argument : arguments) text += ToUtf8(argument) + "\n";
            AppendFile(script + L".arguments", text);
        } else if (command == "record-inputs") {
            const std::wstring pattern = ArgumentAfter(arguments, L"-i");
            std::wstring folder;
            const std::size_t slash = pattern.find_last_of(L"\\/");
            for (std::size_t i = 0; i < slash; ++i) {
                folder.push_back(pattern[i]);
                if (pattern[i] == L'%') ++i;  // "%%" stands for "%"
            }
            std::string names;
            WIN32_FIND_DATAW data{};
            HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring name = data.cFileName;
                    if (name != L"." && name != L"..") names += ToUtf8(name) + "\n";
                } while (::FindNextFileW(find, &data));
                ::FindClose(find);
            }
            AppendFile(script + L".inputs", names);
        } else if (command == "record-pid") {
            if (!PublishFile(script + L".pid", std::to_string(::GetCurrentProcessId()))) return 97;
        } else if (command == "progress") {
            std::string text = line.size() > 9 ? line.substr(9) : std::string();
            std::string expanded;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
                    expanded.push_back('\n');
                    ++i;
                } else {
                    expanded.push_back(text[i]);
                }
            }
            if (!AppendFile(progress, expanded)) return 91;
        } else if (command == "create-output") {
            if (!AppendFile(arguments.back(), "stand-in video")) return 92;
        } else if (command == "sleep") {
            unsigned long ms = 0;
            words >> ms;
            ::Sleep(ms);
        } else if (command == "hang") {
            ::Sleep(INFINITE);
        } else if (command == "exit") {
            int code = 0;
            words >> code;
            return code;
        }
    }
    return 0;
}

// --- Real encode through Debian's FFmpeg -------------------------------------------------------

using WineUnixFileName = char*(__cdecl*)(const wchar_t*);

bool IsWindowsPath(const std::wstring& text) {
    return text.size() > 2 && text[1] == L':' && (text[2] == L'\\' || text[2] == L'/');
}

std::string UnixPath(WineUnixFileName convert, const std::wstring& path) {
    char* unix = convert(path.c_str());
    if (unix == nullptr) return {};
    std::string result = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return result;
}

// A Windows path as a Unix path; an image2 pattern keeps its "%" escapes and its file part.
std::string UnixArgument(WineUnixFileName convert, const std::wstring& argument) {
    if (!IsWindowsPath(argument)) return ToUtf8(argument);
    if (argument.find(L"%06d") == std::wstring::npos) return UnixPath(convert, argument);
    const std::size_t slash = argument.find_last_of(L"\\/");
    std::wstring folder;
    for (std::size_t i = 0; i < slash; ++i) {
        folder.push_back(argument[i]);
        if (argument[i] == L'%' && i + 1 < slash && argument[i + 1] == L'%') ++i;
    }
    std::string unixFolder;
    for (const char c : UnixPath(convert, folder)) {
        unixFolder.push_back(c);
        if (c == '%') unixFolder.push_back('%');
    }
    return unixFolder + "/" + ToUtf8(argument.substr(slash + 1));
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted.push_back(c);
    }
    return quoted + "'";
}

void HoldLastFrameForFfmpeg51(std::vector<std::wstring>& arguments) {
    const std::wstring rate = ArgumentAfter(arguments, L"-framerate");
    const std::size_t slash = rate.find(L'/');
    if (slash == std::wstring::npos) return;
    const double inputFps = std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    const std::wstring frames = rate.substr(slash + 1);
    bool capped = false;
    for (const std::wstring& argument : arguments) capped = capped || argument == L"-frames:v";
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != L"-vf") continue;
        arguments[i + 1] += L",tpad=stop_mode=clone:stop_duration=" + std::to_wstring(1.0 / inputFps);
        if (!capped) arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(i), {L"-frames:v", frames});
        return;
    }
}

// Touched while the stand-in waits; the shell stops FFmpeg when it goes stale (the stand-in was
// terminated on a cancel). A Unix child cannot wait on a Windows process, nor learn its Unix pid.
void Touch(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ::SetFileTime(file, nullptr, nullptr, &now);
    ::CloseHandle(file);
}

int RunDebianFfmpeg(const std::vector<std::wstring>& arguments) {
    const auto convert = reinterpret_cast<WineUnixFileName>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (convert == nullptr) {
        WriteLog("stand-in: not running under Wine\n");
        return 93;
    }
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    wchar_t base[MAX_PATH + 1];
    if (::GetTempFileNameW(temp, L"ffs", 0, base) == 0) return 94;
    const std::wstring script = std::wstring(base) + L".sh";
    const std::wstring status = std::wstring(base) + L".status";

    std::vector<std::wstring> adapted = arguments;
    HoldLastFrameForFfmpeg51(adapted);
    std::string command = "/usr/bin/ffmpeg -nostdin";
    for (std::size_t i = 1; i < adapted.size(); ++i) command += " " + ShellQuote(UnixArgument(convert, adapted[i]));
    const std::wstring heartbeat = std::wstring(base) + L".alive";
    Touch(heartbeat);
    const std::string unixStatus = UnixPath(convert, status);
    // stderr goes to the log too: the inherited one is the test runner's pipe, which no process
    // of ours may hold beyond its life. FFmpeg is killed when this stand-in is gone.
    const std::string text =
        "exec 2>&1 </dev/null\n" + command + " &\nf=$!\n" +
        "while kill -0 $f 2>/dev/null; do\n"
        "  if [ $(( $(date +%s) - $(stat -c %Y " + ShellQuote(UnixPath(convert, heartbeat)) +
        " 2>/dev/null || echo 0) )) -gt 3 ]; then kill -KILL $f; fi\n"
        "  sleep 0.1\n"
        "done\n"
        "wait $f\nprintf '%s' $? > " + ShellQuote(unixStatus + ".tmp") + " && mv " + ShellQuote(unixStatus + ".tmp") +
        " " + ShellQuote(unixStatus) + "\n";
    {
        std::ofstream out(script.c_str(), std::ios::binary);
        out << text;
    }

    const std::string unixScript = UnixPath(convert, script);  // ASCII: under the prefix's temp folder
    std::wstring line = L"/bin/sh " + std::wstring(unixScript.begin(), unixScript.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        WriteLog("stand-in: could not start /bin/sh\n");
        return 95;
    }
    if (info.hThread != nullptr) ::CloseHandle(info.hThread);
    if (info.hProcess != nullptr) ::CloseHandle(info.hProcess);

    int code = 96;
    for (int round = 0;; ++round) {
        std::ifstream in(status.c_str());
        if (in) {
            in >> code;
            break;
        }
        if (round % 25 == 0) Touch(heartbeat);
        ::Sleep(20);
    }
    ::DeleteFileW(heartbeat.c_str());
    ::DeleteFileW(status.c_str());
    ::DeleteFileW(script.c_str());
    ::DeleteFileW(base);
    return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> arguments(argv, argv + count);
    ::LocalFree(argv);
    const std::wstring script = Environment(L"BRISEL_FFMPEG_STAND_IN_SCRIPT");
    return script.empty() ? RunDebianFfmpeg(arguments) : RunScript(script, arguments);
}

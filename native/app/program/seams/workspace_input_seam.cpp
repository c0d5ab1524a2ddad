#include "native/app/program/seams/workspace_input_seam.h"
#include "native/app/program/seams/inert_seams.h"

#include "native/app/scoped_win.h"

namespace brisel::seam {

bool QueryProcessIdentity(std::uint64_t processId, ProcessIdentity* identity, WorkspaceInputError* error) {
    const auto fail = [error](std::uint64_t system) {
        if (error != nullptr) *error = WorkspaceInputError{1, system};
        return false;
    };
    if (processId == 0 || processId > 0xFFFFFFFFull) return fail(ERROR_INVALID_PARAMETER);
    ScopedHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId)));
    if (!process) return fail(::GetLastError());
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) return fail(::GetLastError());
    DWORD exit_code = 0;
    if (!::GetExitCodeProcess(process.Get(), &exit_code)) return fail(::GetLastError());
    if (exit_code != STILL_ACTIVE) return fail(ERROR_PROCESS_ABORTED);
    if (identity != nullptr) {
        identity->processId = processId;
        identity->creationTime = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
    return true;
}

std::unique_ptr<WorkspaceInputSession> MakeWorkspaceInputSession(const ProcessIdentity& /*host*/) {
    return std::make_unique<InertWorkspaceInputSession>();
}

}  // namespace brisel::seam

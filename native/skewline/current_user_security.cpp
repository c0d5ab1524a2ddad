/*
 * Builds security attributes whose discretionary ACL holds a single entry granting the process
 * token's user full access, failing with a recorded Win32 error at the first step that fails. The
 * descriptor points into `acl_` and `attributes_` points at `descriptor_`, so these pointers refer
 * to the object's own members.
 */
#include "native/skewline/current_user_security.h"

#include "native/app/scoped_win.h"

namespace brisel {

BriselCurrentUserSecurity::BriselCurrentUserSecurity() {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
        error_ = ::GetLastError();
        return;
    }
    ScopedHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    if (size == 0) {
        error_ = ::GetLastError();
        return;
    }
    tokenUser_.resize(size);
    if (!::GetTokenInformation(token.Get(), TokenUser, tokenUser_.data(), size, &size)) {
        error_ = ::GetLastError();
        return;
    }
    PSID user = reinterpret_cast<TOKEN_USER*>(tokenUser_.data())->User.Sid;
    // One ACL header plus one allowed-entry whose trailing SidStart DWORD overlaps the first bytes
    // of the SID copied into it.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user) - sizeof(DWORD);
    acl_.resize(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION) || !::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) {
        error_ = ::GetLastError();
        return;
    }
    // Filled only after every step succeeded; on any failure `Attributes()` returns null.
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
}

}  // namespace brisel

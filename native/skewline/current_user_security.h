#pragma once
// Security attributes that grant the current user, and nobody else, full access: the workspace
// input channel's named objects carry them, so another account in the same session cannot open
// or squat the channel.

#include <windows.h>

#include <vector>

namespace brisel {

class BriselCurrentUserSecurity {
public:
    // Reads the process token's user; Error() is the Win32 error when that or building the ACL fails.
    BriselCurrentUserSecurity();
    BriselCurrentUserSecurity(const BriselCurrentUserSecurity&) = delete;
    BriselCurrentUserSecurity& operator=(const BriselCurrentUserSecurity&) = delete;

    DWORD Error() const { return error_; }
    // Null when the descriptor could not be built.
    SECURITY_ATTRIBUTES* Attributes() { return error_ == ERROR_SUCCESS ? &attributes_ : nullptr; }

private:
    DWORD error_ = ERROR_SUCCESS;
    std::vector<unsigned char> tokenUser_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace brisel

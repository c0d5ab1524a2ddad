#pragma once
// What the run function uses of the Skewline session (factory in skewline_session_seam.cpp).

#include <cstdint>
#include <memory>
#include <string>

namespace brisel::seam {

struct SkewlineState {
    bool installed = false;
    bool ready = false;
    // 0 ready, 1 not installed, 2 could not be inspected, 3 installed but not usable.
    int status = 2;
    std::wstring message;     // bilingual user text
    std::string diagnostic;   // for the runtime log
};

// The outcome of a control panel toggle.
struct SkewlineResult {
    bool ok = false;
    std::wstring message;
    std::string diagnostic;
    SkewlineState state;
};

class SkewlineSession {
public:
    virtual ~SkewlineSession() = default;

    virtual bool Start(unsigned long photoshopProcessId) = 0;
    virtual bool RequestRefresh() = 0;
    virtual bool RequestToggle() = 0;
    virtual bool TakeState(SkewlineState* out) = 0;
    virtual bool TakeToggleResult(SkewlineResult* out) = 0;
    // Stops and joins the worker; the object stays usable for destruction.
    virtual void Shutdown() = 0;
};

std::unique_ptr<SkewlineSession> MakeSkewlineSession();

}  // namespace brisel::seam

#pragma once
// When the input controller must take held keys as released although the hooks never saw the release.
// Plain values in, a decision out: the controller asks the system, this class decides.
//
// A low-level hook never reports a key it swallows to the system, so the system's key state cannot
// tell a lost release from a swallowed key. Only two things lose a release, and each has its own sign:
// - the input desktop changes (secure desktop, lock screen): every held key and button is lost;
// - the system removes a hook whose thread did not answer within its hook time-out. Our hooks are
//   answered only in the UI thread's message retrieval, so that needs a gap between two retrievals
//   longer than the time-out. The watch sees ticks, not retrievals: the loop retrieves messages at
//   least once between two ticks, so a gap between retrievals lies within the span from the tick
//   before the previous one to this one (a long tick may hold a gap on both sides of its Poll). When
//   that span is longer than the time-out the hooks are installed afresh; when the old ones were
//   already gone, input went past them and every held key and button is lost. A longer span than
//   the gap itself only costs a renewal that finds the hooks in place. A renewal that cannot install
//   new hooks keeps the previous ones and is tried again at the next tick.
// A key whose down the hooks passed to the system is in the system's key state, so that state settles
// it once no hook event of that key is recent (the state is updated after the hooks answer).

#include <cstdint>

namespace brisel {

struct BriselLostReleaseSignals {
    std::uint64_t now = 0;              // milliseconds
    std::uint32_t desktopSwitches = 0;  // desktop-switch notifications so far
    bool onInputDesktop = true;         // the input desktop is the one this thread's windows live on
    bool hooksInstalled = false;
};

struct BriselLostReleaseStep {
    bool renewHooks = false;  // the hooks may have been removed: install them afresh
    bool settleAll = false;   // input was lost: take every held key and button as released
};

class BriselLostReleaseWatch {
public:
    // The longest a hook may wait before the system may remove it, beyond which no Windows waits.
    static constexpr std::uint64_t kLongestHookTimeoutMs = 1000;
    // How long after a key's last hook event the system's state is trusted over the hooks'.
    static constexpr std::uint64_t kSystemStateSettleMs = 250;

    // The system's hook time-out (0: not configured, the shortest a system uses is assumed).
    void SetHookTimeout(std::uint64_t milliseconds);
    std::uint64_t HookTimeout() const { return hookTimeoutMs_; }

    // Called once per tick, with the tick's time.
    BriselLostReleaseStep Observe(const BriselLostReleaseSignals& signals);

    // The renewal the Observe step asked for could not install new hooks: the next Observe asks again.
    void RenewalFailed() { renewalFailed_ = true; }

    // Whether a key in this state-machine state was released without its release reaching the hooks.
    // Only keys whose down went to the system (states 1, 4, 5, 6) can be judged from its key state.
    static bool PassedKeyReleaseLost(std::uint32_t state, bool systemReportsDown, std::uint64_t sinceLastEventMs);

private:
    std::uint64_t hookTimeoutMs_ = 200;
    int observedTicks_ = 0;  // up to 2
    std::uint64_t spanStart_ = 0;  // the tick before the previous one, or the last renewal
    std::uint64_t lastTick_ = 0;
    std::uint32_t desktopSwitches_ = 0;  // the count starts at 0 with the notification
    bool renewalFailed_ = false;
};

}  // namespace brisel

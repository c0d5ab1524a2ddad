#include "native/input/lost_release_watch.h"

#include <algorithm>

namespace brisel {

void BriselLostReleaseWatch::SetHookTimeout(std::uint64_t milliseconds) {
    // Unset, the system's own default applies; renewing the hooks costs little, so assume a short one.
    hookTimeoutMs_ = milliseconds == 0 ? 200 : std::min(milliseconds, kLongestHookTimeoutMs);
}

BriselLostReleaseStep BriselLostReleaseWatch::Observe(const BriselLostReleaseSignals& signals) {
    BriselLostReleaseStep step;
    step.settleAll = signals.desktopSwitches != desktopSwitches_ || !signals.onInputDesktop;
    // Until a second tick is seen, the previous tick starts the span.
    const std::uint64_t start = observedTicks_ >= 2 ? spanStart_ : lastTick_;
    step.renewHooks = signals.hooksInstalled &&
                      (renewalFailed_ || (observedTicks_ > 0 && signals.now - start > hookTimeoutMs_));
    renewalFailed_ = false;
    if (observedTicks_ < 2) ++observedTicks_;
    // Renewed hooks start afresh now: the renewal answers every hook call waiting until then.
    spanStart_ = step.renewHooks ? signals.now : lastTick_;
    lastTick_ = signals.now;
    desktopSwitches_ = signals.desktopSwitches;
    return step;
}

bool BriselLostReleaseWatch::PassedKeyReleaseLost(std::uint32_t state, bool systemReportsDown,
                                                  std::uint64_t sinceLastEventMs) {
    const bool passed = state == 1 || state == 4 || state == 5 || state == 6;
    return passed && !systemReportsDown && sinceLastEventMs >= kSystemStateSettleMs;
}

}  // namespace brisel

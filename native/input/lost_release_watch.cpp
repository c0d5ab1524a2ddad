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
    step.renewHooks = observed_ && signals.hooksInstalled && signals.now - lastTick_ > hookTimeoutMs_;
    observed_ = true;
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

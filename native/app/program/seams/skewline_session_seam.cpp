/*
 * Owns a skewline::Session behind the seam::SkewlineSession interface, converting the session's
 * State and Result records into the seam's own types. The Take methods report false without
 * touching the session when given a null out pointer.
 */
#include "native/app/program/seams/skewline_session_seam.h"

#include "native/skewline/skewline_session.h"

namespace brisel::seam {
namespace {

// Copies the five fields in the seam struct's declaration order: installed, ready, status, message
// and diagnostic.
SkewlineState ToSkewlineSeam(const skewline::State& state) {
    return SkewlineState{state.installed, state.ready, state.status, state.message, state.diagnostic};
}

// The Skewline session with its worker thread.
class SkewlineSessionAdapter final : public SkewlineSession {
public:
    bool Start(unsigned long photoshopProcessId) override { return session_.Start(photoshopProcessId); }
    bool RequestRefresh() override { return session_.RequestRefresh(); }
    bool RequestToggle() override { return session_.RequestToggle(); }
    // The null check runs first, so a null out leaves any pending state in the session rather than
    // consuming and discarding it.
    bool TakeState(SkewlineState* out) override {
        skewline::State state;
        if (out == nullptr || !session_.TakeState(&state)) return false;
        *out = ToSkewlineSeam(state);
        return true;
    }
    bool TakeToggleResult(SkewlineResult* out) override {
        skewline::Result result;
        if (out == nullptr || !session_.TakeToggleResult(&result)) return false;
        *out = SkewlineResult{result.ok, result.message, result.diagnostic, ToSkewlineSeam(result.state)};
        return true;
    }
    void Shutdown() override { session_.Shutdown(); }

private:
    skewline::Session session_;
};

}  // namespace

// Each call creates a separate default-constructed session.
std::unique_ptr<SkewlineSession> MakeSkewlineSession() { return std::make_unique<SkewlineSessionAdapter>(); }

}  // namespace brisel::seam

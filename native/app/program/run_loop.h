#pragma once
// The main loop and its idle tick. Everything that reaches the UI thread from other threads is
// polled in the tick; the tick is a fixed order of steps over the run's components.

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>

namespace brisel::program {

struct RunComponents;

enum class TickStep {
    ReplyPump,
    ProductActions,
    WorkspaceHandoff,
    ShortcutSuppression,
    PollInput,
    HideHudsWhileHandedOff,
    Updates,
    CurrentTool,
    PersistentPickerRequest,
    PresentationAndConnection,
    BrushReset,
    FirstDemand,
    RouteCompletions,
    ModePaletteConnected,
    BrushSnapshots,
    SlotReconciliation,
    ColorReset,
    ColorSnapshots,
    ColorViewsAndStatus,
    PickerFreshness,
    CommandPaletteCutOff,
    SliderAvailability,
    InputEvents,
    HidePicker,
    ColorViewRefresh,
    SliderFreshness,
    Gesture,
    ToolbarUpdate,
    ColorReadRequest,
    BrushReadRequest,
    PumpStateReads,
    RouteCompletionsAgain,
    TakeReadResults,
    StatusAndColorViews,
    PickerColorCurrent,
    GestureRead,
    ReadErrors,
    HandoffRelease,
};

inline constexpr std::array kTickOrder{
    TickStep::ReplyPump,           TickStep::ProductActions,        TickStep::WorkspaceHandoff,
    TickStep::ShortcutSuppression, TickStep::PollInput,             TickStep::HideHudsWhileHandedOff,
    TickStep::Updates,             TickStep::CurrentTool,           TickStep::PersistentPickerRequest,
    TickStep::PresentationAndConnection, TickStep::BrushReset,      TickStep::FirstDemand,
    TickStep::RouteCompletions,    TickStep::ModePaletteConnected,  TickStep::BrushSnapshots,
    TickStep::SlotReconciliation,  TickStep::ColorReset,            TickStep::ColorSnapshots,
    TickStep::ColorViewsAndStatus, TickStep::PickerFreshness,       TickStep::CommandPaletteCutOff,
    TickStep::SliderAvailability,  TickStep::InputEvents,           TickStep::HidePicker,
    TickStep::ColorViewRefresh,    TickStep::SliderFreshness,       TickStep::Gesture,
    TickStep::ToolbarUpdate,       TickStep::ColorReadRequest,      TickStep::BrushReadRequest,
    TickStep::PumpStateReads,      TickStep::RouteCompletionsAgain, TickStep::TakeReadResults,
    TickStep::StatusAndColorViews, TickStep::PickerColorCurrent,    TickStep::GestureRead,
    TickStep::ReadErrors,          TickStep::HandoffRelease,
};

class TickSteps {
public:
    virtual ~TickSteps() = default;
    virtual void Run(TickStep step) = 0;
};

void RunTick(TickSteps& steps);

// What one pass of the loop asks of the run; the real one is over the run's components.
class LoopHost {
public:
    virtual ~LoopHost() = default;
    // The next queued message; false when the queue is empty.
    virtual bool PeekMessage(MSG* message) = 0;
    // Offered to the command palette, then the settings window, then translated and dispatched.
    virtual void Dispatch(MSG& message) = 0;
    virtual bool PluginStopping() = 0;
    virtual bool HostSignalled() = 0;
    virtual void Tick() = 0;
    // No interaction is live and no HUD holds a mouse button.
    virtual bool BetweenInteractions() = 0;
    virtual void TakeSkewlineResults() = 0;
    virtual void PresentErrors() = 0;
    // Waits up to 16 ms for input or the host; true when the host ended.
    virtual bool Wait() = 0;
    virtual void EndPass() = 0;
    virtual int Shutdown(bool hostGoneOrPluginStopped) = 0;
};

// Runs until the shutdown routine has run; gives the process exit code.
int RunMainLoop(LoopHost& host);

// The real tick and loop over the run's components. `afterTick` runs at the end of every tick
// (the test variant's request driver); empty in the product.
class ComponentTick final : public TickSteps {
public:
    explicit ComponentTick(RunComponents& run) : run_(run) {}
    void Run(TickStep step) override;

private:
    RunComponents& run_;
};

class ComponentLoop final : public LoopHost {
public:
    ComponentLoop(RunComponents& run, std::function<int(bool)> shutdown, std::function<void()> afterTick)
        : run_(run), tick_(run), shutdown_(std::move(shutdown)), afterTick_(std::move(afterTick)) {}
    bool PeekMessage(MSG* message) override;
    void Dispatch(MSG& message) override;
    bool PluginStopping() override;
    bool HostSignalled() override;
    void Tick() override;
    bool BetweenInteractions() override;
    void TakeSkewlineResults() override;
    void PresentErrors() override;
    bool Wait() override;
    void EndPass() override;
    int Shutdown(bool hostGoneOrPluginStopped) override { return shutdown_(hostGoneOrPluginStopped); }

private:
    RunComponents& run_;
    ComponentTick tick_;
    std::function<int(bool)> shutdown_;
    std::function<void()> afterTick_;
};

// The HUD hide routine: every HUD closes without committing.
void HideEveryHud(RunComponents& run);

}  // namespace brisel::program

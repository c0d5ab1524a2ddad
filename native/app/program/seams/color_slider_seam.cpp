#include "native/app/program/seams/color_slider_seam.h"

#include "native/color_picker/color_slider_window.h"

namespace brisel::seam {
namespace {

// The colour slider window as the run function sees it.
class ColorSlider final : public ColorSliderHud {
public:
    void SetColorEditSession(BriselColorEditSession* session) override { window_.SetColorEditSession(session); }
    void SetErrorReporter(std::function<void(std::string_view)> reporter) override {
        window_.SetErrorReporter(std::move(reporter));
    }
    void SetPresentationChangeHandler(std::function<void()> handler) override {
        window_.SetPresentationChangeHandler(std::move(handler));
    }
    void SetChannels(const std::vector<int>& channels) override {
        window_.SetChannels(std::vector<std::int32_t>(channels.begin(), channels.end()));
    }
    void SetHudScalePercent(int percent) override { window_.SetHudScalePercent(percent); }
    HRESULT Create(HINSTANCE instance) override { return window_.Create(instance); }
    void Show(POINT anchor) override { window_.Show(anchor); }
    void Close(bool commit) override { window_.Close(commit); }
    bool IsVisible() const override { return window_.IsVisible(); }
    void HandlePointerEvent(UINT message, POINT point) override {
        // The hooks' cancel (31, WM_CANCELMODE) ends a drag without committing.
        if (message == WM_CANCELMODE) {
            ::SendMessageW(window_.GetHwnd(), WM_CANCELMODE, 0, 0);
            return;
        }
        window_.HandlePointerEvent(message, point);
    }
    void SetColorStateAvailable(bool available) override { window_.SetColorStateAvailable(available); }
    void SetColorSynchronizationStatus(bool pending, std::string_view text) override {
        window_.SetColorSynchronizationStatus(pending ? 1 : 0, text);
    }
    void RefreshColor() override { window_.RefreshColor(); }

private:
    BriselColorSliderWindow window_;
};

}  // namespace

std::unique_ptr<ColorSliderHud> MakeColorSliderHud() { return std::make_unique<ColorSlider>(); }

}  // namespace brisel::seam

#pragma once
// What the run function uses of the colour slider HUD (factory in color_slider_seam.cpp).

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace brisel {
class BriselColorEditSession;
}

namespace brisel::seam {

class ColorSliderHud {
public:
    virtual ~ColorSliderHud() = default;

    virtual void SetColorEditSession(BriselColorEditSession* session) = 0;
    virtual void SetErrorReporter(std::function<void(std::string_view)> reporter) = 0;
    virtual void SetPresentationChangeHandler(std::function<void()> handler) = 0;
    // Channel indices 0 to 9 into "oklchL", "oklchC", "oklchH", "hsvH", "hsvS", "hsvV", "rgbR", "rgbG",
    // "rgbB", "gray".
    virtual void SetChannels(const std::vector<int>& channels) = 0;
    virtual void SetHudScalePercent(int percent) = 0;
    virtual HRESULT Create(HINSTANCE instance) = 0;

    virtual void Show(POINT anchor) = 0;
    virtual void Close(bool commit) = 0;
    virtual bool IsVisible() const = 0;
    virtual void HandlePointerEvent(UINT message, POINT point) = 0;

    virtual void SetColorStateAvailable(bool available) = 0;
    virtual void SetColorSynchronizationStatus(bool pending, std::string_view text) = 0;
    virtual void RefreshColor() = 0;
};

std::unique_ptr<ColorSliderHud> MakeColorSliderHud();

}  // namespace brisel::seam

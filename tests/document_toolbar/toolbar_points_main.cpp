// toolbar_points.exe <settings file> <canvas left> <top> <right> <bottom> <brush tool 0|1> <recording 0|1>
// Prints where the strip's parts lie for a canvas, as the companion lays the strip out: the window
// and the centres of the more button and the timer control, as JSON. tools/run scenes use it to
// aim real X input at the strip (the window rectangle tells them the layout matched).

#include "native/document_toolbar/toolbar_placement_rules.h"
#include "native/document_toolbar/toolbar_presentation.h"
#include "native/settings/product_settings_file.h"
#include "native/settings/settings_transaction.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Rect(const RECT& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "]";
}

std::string Centre(const RECT& r) {
    return "[" + std::to_string((r.left + r.right) / 2) + "," + std::to_string((r.top + r.bottom) / 2) + "]";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 8) {
        std::fputs("usage: toolbar_points <settings> <left> <top> <right> <bottom> <brush 0|1> <recording 0|1>\n", stderr);
        return 2;
    }
    brisel::BriselDocumentToolbarProductSettings settings;
    {
        brisel::BriselSettingsTransaction transaction;
        if (!transaction.Open(argv[1])) {
            std::fputs("the settings file cannot be read\n", stderr);
            return 1;
        }
        settings = brisel::BriselReadProductSettings(transaction).documentToolbar;
    }
    brisel::BriselToolbarPlacementInputs inputs;
    inputs.viewport = RECT{std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10),
                           std::wcstol(argv[4], nullptr, 10), std::wcstol(argv[5], nullptr, 10)};
    MONITORINFO monitor{sizeof(monitor)};
    if (!::GetMonitorInfoW(::MonitorFromRect(&inputs.viewport, MONITOR_DEFAULTTONEAREST), &monitor)) return 1;
    inputs.workArea = monitor.rcWork;
    inputs.side = brisel::BriselToolbarSideFromText(settings.side);
    inputs.brushTool = std::wcscmp(argv[6], L"1") == 0;
    inputs.recordingReceived = std::wcscmp(argv[7], L"1") == 0;
    const brisel::BriselDocumentToolbarPlacement placement = brisel::BriselResolveToolbarPlacement(settings, inputs);
    if (!placement.valid) {
        std::fputs("no placement\n", stderr);
        return 1;
    }
    // The first two slots' centres (empty when the strip shows fewer), for drags.
    std::string slots;
    for (int i = 0; i < 2; ++i) {
        const RECT cell = i < placement.slotCount ? brisel::BriselToolbarSlotRect(i, placement, inputs.side, settings.dividerAfter)
                                                  : RECT{};
        slots += ",\"slot" + std::to_string(i) + "\":" + Centre(cell);
    }
    std::printf("{\"window\":%s,\"more\":%s,\"timer\":%s%s}\n", Rect(placement.window).c_str(),
                Centre(placement.moreButton).c_str(), Centre(placement.timer).c_str(), slots.c_str());
    return 0;
}

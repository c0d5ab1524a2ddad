#pragma once
// The record the hooks queue for the idle tick; the run function dispatches it by kind.

#include <windows.h>

#include <cstdint>

namespace brisel {

// Which HUD an event is for. The values double as button route kinds and wheel targets.
enum BriselInputEventKind : std::int32_t {
    kBriselEventColorPickerPointer = 0,
    kBriselEventColorSliderPointer = 1,
    kBriselEventBrushGesturePointer = 2,
    kBriselEventBrushPalettePointer = 3,
    kBriselEventBrushModePalettePointer = 4,
    kBriselEventCommandPalettePointer = 5,
    kBriselEventCommandPaletteKey = 6,
    kBriselEventDocumentToolbarPointer = 7,
    kBriselEventResetColors = 8,
    kBriselEventExchangeColors = 9,
    kBriselEventLightnessStep = 10,
    kBriselEventHueStep = 11,
    kBriselEventPickerPresentation = 12,
    kBriselEventBrushGestureKey = 13,
    kBriselEventBrushPaletteKey = 14,
    kBriselEventBrushModePaletteKey = 15,
    kBriselEventColorSliderKey = 16,
};

// Messages that are not Windows input messages.
constexpr std::uint32_t kBriselCancelMessage = 31;     // the activation or drag ended without a commit
constexpr std::uint32_t kBriselGroupDigitMessage = 273;  // a digit picked a palette group; param is the group index

// Which HUD menu takes the mouse wheel at a point.
enum class BriselHudPointerTarget : std::int32_t {
    CommandPalette = 5,
    DocumentToolbar = 7,
};

struct BriselInputEvent {
    std::int32_t kind = kBriselEventBrushGesturePointer;
    std::uint32_t message = 0;
    POINT point{};
    std::uint64_t tick = 0;
    std::int32_t param = 0;  // group index (message 273), step -1/+1, -1 on palette and slider keys
    std::int32_t pickerPresentation = 0;  // 0 hidden, 1 quick at the pointer, 2 persistent
    std::uint8_t positionValid = 1;
    std::uint8_t toolbarMiddleDrag = 0;
    std::uint8_t ctrl = 0;
    std::uint8_t shift = 0;
    std::uint8_t alt = 0;
    std::uint8_t meta = 0;
    std::int32_t wheelDelta = 0;
    std::uint64_t gestureSession = 0;
    std::int32_t gestureMode = 1;  // 1 size, 2 opacity, 5 angle
    std::uint64_t gestureRootWindow = 0;
    std::uint64_t sessionKey = 0;
    std::int32_t variant = 0;  // 0 brush, 1 eraser, 2 smudge
    std::uint8_t heldLong = 0;
    POINT activationCursor{};
    std::uint8_t otherButtonHeld = 0;
    std::int32_t dragBounds[4] = {0, 0, 0, 0};  // minX, minY, maxX, maxY of merged toolbar moves
    std::uint8_t dragBoundsValid = 0;
};

}  // namespace brisel

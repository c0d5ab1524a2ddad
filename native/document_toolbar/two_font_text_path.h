#pragma once
// Text of the toolbar's GDI+ surfaces that mixes two faces on one baseline: digits in a Latin face
// followed by a unit character in a Chinese face (the frame-count pill, the countdown fields).
// Faces missing from the system fall back to the generic sans-serif face (the brush dials' text
// too): GDI+ fails every drawing call with a missing family, and a failed picture ends the program.

#include "native/document_toolbar/gdiplus_include.h"

#include <memory>
#include <string_view>

namespace brisel {

inline constexpr const wchar_t* kBriselDigitsFace = L"Segoe UI";
inline constexpr const wchar_t* kBriselChineseFace = L"Microsoft YaHei UI";

// The named family when it is installed, else the generic sans-serif face, else the first
// installed family; unavailable only on a system without fonts.
std::unique_ptr<Gdiplus::FontFamily> BriselFontFamilyOrGeneric(const wchar_t* face);

// Adds digits then unit to the path at `size` pixels from the origin: the unit starts at the
// digits' advance (trailing spaces included) and shares their baseline.
HRESULT BriselAddTwoFontText(Gdiplus::GraphicsPath* path, std::wstring_view digits, std::wstring_view unit, float size,
                             const wchar_t* digitsFace = kBriselDigitsFace,
                             const wchar_t* unitFace = kBriselChineseFace);

}  // namespace brisel

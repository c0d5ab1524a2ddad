#pragma once
// GDI+ for the toolbar's layered surfaces. Its headers need min and max, which NOMINMAX hides.

#include <windows.h>
// WIN32_LEAN_AND_MEAN leaves out the COM types GDI+ declares with.
#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

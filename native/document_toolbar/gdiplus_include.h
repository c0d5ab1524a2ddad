#pragma once
// GDI+ for the toolbar's layered surfaces. Its headers need min and max, which NOMINMAX hides.

#include <windows.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

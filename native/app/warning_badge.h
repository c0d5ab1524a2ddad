#pragma once
// The amber warning badge the HUDs draw beside a value they could not confirm.

#include <d2d1.h>

namespace brisel {

// The only failure is creating the brush.
HRESULT BriselDrawWarningBadge(ID2D1RenderTarget* target, D2D1_POINT_2F center, float radius);

}  // namespace brisel

/*
 * Draws an amber disc with a dark outline and a dark exclamation mark made of a rounded bar and a
 * dot. Every size is scaled from u, one ninth of the radius, and a single brush is reused by
 * changing its colour.
 */
#include "native/app/warning_badge.h"

#include "native/app/scoped_win.h"

namespace brisel {

HRESULT BriselDrawWarningBadge(ID2D1RenderTarget* target, D2D1_POINT_2F center, float radius) {
    const float u = radius / 9.0f;
    ComPtr<ID2D1SolidColorBrush> brush;
    const HRESULT hr = target->CreateSolidColorBrush(D2D1::ColorF(1.0f, 0.7098f, 0.3020f, 1.0f), &brush);
    if (FAILED(hr)) return hr;
    target->FillEllipse(D2D1::Ellipse(center, radius, radius), brush.Get());
    brush->SetColor(D2D1::ColorF(0.1490f, 0.1490f, 0.1490f, 1.0f));
    // The outline is stroked centred on the edge with width u, so it reaches u/2 beyond radius.
    target->DrawEllipse(D2D1::Ellipse(center, radius, radius), brush.Get(), u);
    const D2D1_RECT_F bar = D2D1::RectF(center.x - 1.2f * u, center.y - 5.6f * u, center.x + 1.2f * u, center.y + 1.1f * u);
    target->FillRoundedRectangle(D2D1::RoundedRect(bar, u, u), brush.Get());
    target->FillEllipse(D2D1::Ellipse(D2D1::Point2F(center.x, center.y + 4.2f * u), 1.4f * u, 1.4f * u), brush.Get());
    return S_OK;
}

}  // namespace brisel

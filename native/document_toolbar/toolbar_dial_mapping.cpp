#include "native/document_toolbar/toolbar_dial_mapping.h"

#include "native/document_toolbar/toolbar_pointer_machine.h"

namespace brisel {

int BriselToolbarDialRequestParameter(int dialKind) {
    switch (dialKind) {
        case kBriselBrushParameterOpacity: return 1;
        case kBriselBrushParameterFlow: return 2;
        case kBriselBrushParameterHardness: return 3;
        case kBriselBrushParameterAngle: return 4;
        default: return -1;
    }
}

double BriselToolbarDialTravel(int dialKind, double dxDip, double dyDip) {
    // Screen y grows downwards: upward travel is the negative of it.
    return dialKind == kBriselBrushParameterAngle ? -dyDip : dxDip;
}

}  // namespace brisel

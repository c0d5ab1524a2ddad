#include "native/app/program/seams/skewline_session_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<SkewlineSession> MakeSkewlineSession() { return std::make_unique<InertSkewlineSession>(); }

}  // namespace brisel::seam

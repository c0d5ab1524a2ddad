#include "native/app/program/seams/document_toolbar_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<DocumentToolbarHud> MakeDocumentToolbarHud() { return std::make_unique<InertDocumentToolbar>(); }

}  // namespace brisel::seam

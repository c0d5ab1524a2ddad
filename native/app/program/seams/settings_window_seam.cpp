#include "native/app/program/seams/settings_window_seam.h"
#include "native/app/program/seams/inert_seams.h"

namespace brisel::seam {

std::unique_ptr<SettingsWindowHud> MakeSettingsWindowHud(SettingsHostCallbacks /*callbacks*/,
                                                         const photoshop_icons::HudIcons* /*icons*/) {
    return std::make_unique<InertSettingsWindow>();
}

}  // namespace brisel::seam

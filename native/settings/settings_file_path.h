#pragma once

#include <string>

namespace brisel {

// "%APPDATA%\Brisel\settings-v2.ini"; empty when APPDATA is not set or longer than MAX_PATH.
std::wstring BriselGetSettingsFilePath();

}  // namespace brisel

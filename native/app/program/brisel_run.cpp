#include "native/app/program/brisel_run.h"
namespace brisel {
int BriselRun(HINSTANCE, int, const wchar_t*, void*, BriselRunMode, std::uint16_t) { return 0; }
}

// The stand-in Skewline bridge file: a library that does nothing; only its version resource counts.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// Stands for the main program of an installed Vorn 3.0: only its version
// resource matters, the installer reads it but never runs it.
#include <windows.h>

extern "C" __attribute__((noreturn)) void InstalledMain() { ExitProcess(0); }

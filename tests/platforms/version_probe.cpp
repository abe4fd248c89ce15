// Reports the Windows version that Wine gives a program of the installer's
// name: the platform tests copy it beside them as "vorn-2.9-setup.exe" and
// read GetVersion() back as its exit code. It carries the installer's
// manifest, so that Windows 8.1 and 10 are reported as the installer sees
// them (a program without one is told 6.2).
#include <windows.h>

int main() { return static_cast<int>(GetVersion()); }

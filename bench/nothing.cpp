// A Windows program that ends at once: bench/run.sh times it beside the
// installers, so that the start and the end of a Wine process, which every
// program pays alike, can be taken out of their times. Like the installer it
// has no C runtime; it imports only ExitProcess.
#include <windows.h>

extern "C" void NothingMain()
{
    ExitProcess(0);
}

// Sample main program shipped in the installer's test payload: it only says
// what it is. "/u" is the argument of the uninstall link.
#include <windows.h>

static bool HasUninstallArgument(const char *commandLine)
{
    for (const char *p = commandLine; *p; ++p)
        if (p[0] == '/' && (p[1] == 'u' || p[1] == 'U') && (p[2] == '\0' || p[2] == ' '))
            return true;
    return false;
}

extern "C" __attribute__((force_align_arg_pointer)) void VornGuiMain()
{
    const char *text = HasUninstallArgument(GetCommandLineA())
                           ? "This sample build of Vorn 2.9 has nothing to uninstall."
                           : "Vorn 2.9 (sample build).";
    MessageBoxA(nullptr, text, "Vorn", MB_OK | MB_ICONINFORMATION);
    ExitProcess(0);
}

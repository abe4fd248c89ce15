// A hostile version.dll as it might lie in a download folder next to the
// installer. Loading it leaves C:\vorn-planted-marker behind; a call of one of
// the three functions the installer needs leaves C:\vorn-planted-called. Each
// holds the name of the program. Those three functions fail, so a program
// that uses them finds no version information; the other exports go on to
// the system's code (see the .def file).
#include <windows.h>

namespace {

void LeaveMarker(const char *path)
{
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE)
        return;
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    DWORD written = 0;
    WriteFile(marker, program, length, &written, nullptr);
    CloseHandle(marker);
}

BOOL Called()
{
    LeaveMarker("C:\\vorn-planted-called");
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

}  // namespace

extern "C" BOOL WINAPI PlantedDllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        LeaveMarker("C:\\vorn-planted-marker");
    return TRUE;
}

extern "C" BOOL WINAPI PlantedGetFileVersionInfoA(LPCSTR, DWORD, DWORD, LPVOID) { return Called(); }

extern "C" DWORD WINAPI PlantedGetFileVersionInfoSizeA(LPCSTR, LPDWORD handle)
{
    if (handle)
        *handle = 0;
    return Called();
}

extern "C" BOOL WINAPI PlantedVerQueryValueA(LPCVOID, LPCSTR, LPVOID *, PUINT) { return Called(); }

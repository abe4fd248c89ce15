// The control case of the planted-DLL test: a program that gets version.dll
// the careless way, by its bare name, which finds a copy in the program's own
// folder first. Built twice: with VORN_IMPORT_VERSION the DLL comes in through
// the import table (at load time), without it through LoadLibraryA. Either way
// it then asks for the size of a version block, as the installer would.
// Exit code: 0 when version.dll was loaded and called, 1 when not.
#include <windows.h>

extern "C" __attribute__((force_align_arg_pointer, noreturn)) void LoaderMain()
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    DWORD handle = 0;
#ifdef VORN_IMPORT_VERSION
    GetFileVersionInfoSizeA(self, &handle);
    ExitProcess(0);
#else
    using GetSizeFn = DWORD(WINAPI *)(LPCSTR, LPDWORD);
    const HMODULE version = LoadLibraryA("version.dll");
    const auto getSize =
        version ? reinterpret_cast<GetSizeFn>(reinterpret_cast<void *>(GetProcAddress(version, "GetFileVersionInfoSizeA")))
                : nullptr;
    if (!getSize)
        ExitProcess(1);
    getSize(self, &handle);
    ExitProcess(0);
#endif
}

// Lies beside a copy of the installer as version.dll, which Wine's user32
// loads from the program's folder before the program's first instruction
// (the planted-DLL tests rely on the same). At load it makes shell32's
// ShellExecuteExW, which the installer finds at run time, jump to a stand-in
// for a UAC prompt the user declines: the call is recorded in
// C:\vorn-elevation-asked.txt (verb, mask and parameters in UTF-8, one per
// line) and fails with ERROR_CANCELLED. Every export of version.dll goes on
// to the system's code (see the .def).
#include <windows.h>
#include <shellapi.h>

namespace {

const char kRecord[] = "C:\\vorn-elevation-asked.txt";

void Append(HANDLE file, const WCHAR *text)
{
    char line[1024];
    const int length = text ? WideCharToMultiByte(CP_UTF8, 0, text, -1, line, sizeof line, nullptr, nullptr) : 0;
    DWORD written;
    WriteFile(file, text ? line : "(null)", length > 0 ? static_cast<DWORD>(length - 1) : 6, &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
}

BOOL WINAPI DeclinedPrompt(SHELLEXECUTEINFOW *execute)
{
    const HANDLE file = CreateFileA(kRecord, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        WCHAR mask[16];
        wsprintfW(mask, L"%lx", execute->fMask);
        Append(file, execute->lpVerb);
        Append(file, mask);
        Append(file, execute->lpParameters);
        CloseHandle(file);
    }
    SetLastError(ERROR_CANCELLED);
    return FALSE;
}

// Writes a jump to DeclinedPrompt over the first bytes of ShellExecuteExW.
void RedirectShellExecuteEx()
{
    HMODULE shell = LoadLibraryA("shell32.dll");
    auto *const entry = reinterpret_cast<BYTE *>(GetProcAddress(shell, "ShellExecuteExW"));
    if (!entry)
        return;
    DWORD protection;
    if (!VirtualProtect(entry, 5, PAGE_EXECUTE_READWRITE, &protection))
        return;
    entry[0] = 0xE9;  // jmp rel32
    const LONG_PTR distance = reinterpret_cast<BYTE *>(&DeclinedPrompt) - (entry + 5);
    for (int i = 0; i < 4; ++i)
        entry[1 + i] = static_cast<BYTE>(distance >> (8 * i));
    VirtualProtect(entry, 5, protection, &protection);
    FlushInstructionCache(GetCurrentProcess(), entry, 5);
}

}  // namespace

extern "C" BOOL WINAPI DeclinedPromptMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        RedirectShellExecuteEx();
    return TRUE;
}

// Lies beside a copy of the installer as version.dll, which Wine's user32
// loads from the program's folder before the program's first instruction
// (the planted-DLL tests rely on the same). At load it points the
// installer's own import of ShellExecuteExA at a stand-in for a UAC prompt
// the user declines: the call is recorded in C:\vorn-elevation-asked.txt
// (verb, mask and parameters, one per line) and fails with ERROR_CANCELLED.
// Every export of version.dll goes on to the system's code (see the .def).
#include <windows.h>
#include <shellapi.h>

namespace {

const char kRecord[] = "C:\\vorn-elevation-asked.txt";

void Append(HANDLE file, const char *text)
{
    DWORD length = 0;
    while (text && text[length])
        ++length;
    DWORD written;
    WriteFile(file, text ? text : "(null)", text ? length : 6, &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
}

BOOL WINAPI DeclinedPrompt(SHELLEXECUTEINFOA *execute)
{
    const HANDLE file = CreateFileA(kRecord, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char mask[16];
        wsprintfA(mask, "%lx", execute->fMask);
        Append(file, execute->lpVerb);
        Append(file, mask);
        Append(file, execute->lpParameters);
        CloseHandle(file);
    }
    SetLastError(ERROR_CANCELLED);
    return FALSE;
}

bool SameName(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20))
            return false;
    return *a == *b;
}

void RedirectShellExecuteEx()
{
    auto *const base = reinterpret_cast<BYTE *>(GetModuleHandleA(nullptr));
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         import->Name; ++import) {
        if (!SameName(reinterpret_cast<const char *>(base + import->Name), "shell32.dll"))
            continue;
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + import->OriginalFirstThunk);
        auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA *>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (!SameName(reinterpret_cast<const char *>(byName->Name), "ShellExecuteExA"))
                continue;
            DWORD protection;
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &protection);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(&DeclinedPrompt);
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection, &protection);
        }
    }
}

}  // namespace

extern "C" BOOL WINAPI DeclinedPromptMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        RedirectShellExecuteEx();
    return TRUE;
}

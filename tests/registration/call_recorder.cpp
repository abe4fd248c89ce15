// Loaded into the installer's process by a test, this records what the
// installer asks of the system: it rewrites the installer's own import
// entries of the registry's writing calls and of SHChangeNotify, so that
// each call made from the installer's code (not from the system's DLLs)
// appends one line to "<this DLL>.calls" before it is passed on:
//   RegCreateKeyExA <subkey>
//   RegSetValueExA <value name>
//   RegDeleteKeyA <subkey>
//   RegDeleteValueA <value name>
//   SHChangeNotify <event id> <flags>          (both in hexadecimal)
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

namespace {

char CallsPath[MAX_PATH + 8];

void Record(const char *format, ...)
{
    char line[600];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line - 2, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    const size_t end = std::strlen(line);
    line[end] = '\n';
    const HANDLE file = CreateFileA(CallsPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, line, static_cast<DWORD>(end + 1), &written, nullptr);
    CloseHandle(file);
}

const char *Shown(const char *text)
{
    return text ? text : "(null)";
}

decltype(&RegCreateKeyExA) RealCreateKey;
decltype(&RegSetValueExA) RealSetValue;
decltype(&RegDeleteKeyA) RealDeleteKey;
decltype(&RegDeleteValueA) RealDeleteValue;
decltype(&SHChangeNotify) RealChangeNotify;

LONG WINAPI CreateKey(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                      LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    Record("RegCreateKeyExA %s", Shown(subKey));
    return RealCreateKey(key, subKey, reserved, keyClass, options, access, security, result, disposition);
}

LONG WINAPI SetValue(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size)
{
    Record("RegSetValueExA %s", Shown(name));
    return RealSetValue(key, name, reserved, type, data, size);
}

LONG WINAPI DeleteKey(HKEY key, LPCSTR subKey)
{
    Record("RegDeleteKeyA %s", Shown(subKey));
    return RealDeleteKey(key, subKey);
}

LONG WINAPI DeleteValue(HKEY key, LPCSTR name)
{
    Record("RegDeleteValueA %s", Shown(name));
    return RealDeleteValue(key, name);
}

void WINAPI ChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2)
{
    Record("SHChangeNotify %lx %x", static_cast<unsigned long>(eventId), flags);
    RealChangeNotify(eventId, flags, item1, item2);
}

// Points the main module's import of `function` from `dll` at `replacement`;
// the address it had goes to `*real`.
template <typename Function>
void Redirect(const char *dll, const char *function, Function replacement, Function *real)
{
    auto *const base = reinterpret_cast<BYTE *>(GetModuleHandleA(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         import->Name; ++import) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + import->Name), dll) != 0)
            continue;
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + import->OriginalFirstThunk);
        auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA *>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0)
                continue;
            DWORD protection;
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &protection);
            *real = reinterpret_cast<Function>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection, &protection);
        }
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    const DWORD length = GetModuleFileNameA(self, CallsPath, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return FALSE;
    std::strcat(CallsPath, ".calls");
    Redirect("advapi32.dll", "RegCreateKeyExA", &CreateKey, &RealCreateKey);
    Redirect("advapi32.dll", "RegSetValueExA", &SetValue, &RealSetValue);
    Redirect("advapi32.dll", "RegDeleteKeyA", &DeleteKey, &RealDeleteKey);
    Redirect("advapi32.dll", "RegDeleteValueA", &DeleteValue, &RealDeleteValue);
    Redirect("shell32.dll", "SHChangeNotify", &ChangeNotify, &RealChangeNotify);
    Record("recording");
    return TRUE;
}

// A version.dll put beside a copy of the installer, which Wine's user32
// loads before the installer's first instruction: it records what the
// installer asks of the system where Wine cannot show the effect, and makes
// calls fail that cannot be made to fail for real. It patches the
// installer's import table for the calls it watches; the calls the installer
// resolves itself (the security calls, which Windows 95 lacks) are caught
// through its GetProcAddress. The other exports of version.dll go on to the
// system's code (see the .def file).
//
// Set in the environment before the installer starts:
//   VORN_PROBE_RECORD   a file: one line per watched call is appended
//   VORN_PROBE_FAIL_BOX a caption: MessageBoxA of a box so captioned shows
//                       nothing and returns 0, as when the system cannot
//                       make the window
//   VORN_PROBE_MUTEX    "refuse-global": CreateMutexA of a Global\ name fails
//                       with access denied, as in a session without the
//                       right to create global objects; "refuse-all": every
//                       CreateMutexA fails so
//   VORN_PROBE_ERROR_MODE  a number: the error mode set before the installer
//                       starts, as a deployment agent would set it
//   VORN_PROBE_FIXED_NAME  "yes": GetCurrentProcessId gives 4242 and
//                       GetTickCount 1000, so that a name made of them is
//                       known in advance
//   VORN_PROBE_DECLINE_ELEVATION  "yes": ShellExecuteExW, which the installer
//                       resolves itself, is a UAC prompt the user declines:
//                       recorded with its verb, mask and parameters, it fails
//                       with ERROR_CANCELLED
// The registry's writing calls and the shell's change notification are
// recorded whenever there is a record: their order is what a test reads.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

namespace {

char Setting[256];

const char *Env(const char *name)
{
    const DWORD length = GetEnvironmentVariableA(name, Setting, sizeof Setting);
    return length && length < sizeof Setting ? Setting : "";
}

void Record(const char *format, ...)
{
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("VORN_PROBE_RECORD", path, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return;
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(line, sizeof line - 2, format, arguments);
    va_end(arguments);
    if (written < 0)
        return;
    size_t size = std::strlen(line);
    line[size++] = '\r';
    line[size++] = '\n';
    const DWORD error = GetLastError();
    const HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        WriteFile(file, line, static_cast<DWORD>(size), &done, nullptr);
        CloseHandle(file);
    }
    SetLastError(error);
}

// The owner and DACL as SDDL ("O:BAD:P(A;OICI;FA;;;BA)..."), with "P" when
// the DACL is set protected.
void Describe(PSID owner, PACL dacl, bool isProtected, char *out, size_t capacity)
{
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
    SetSecurityDescriptorDacl(&descriptor, dacl != nullptr, dacl, FALSE);
    if (isProtected)
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    char *text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(&descriptor, SDDL_REVISION_1,
                                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                             &text, nullptr)) {
        std::snprintf(out, capacity, "%s", text);
        LocalFree(text);
    } else {
        std::snprintf(out, capacity, "(not convertible: %lu)", GetLastError());
    }
}

using SetNamedSecurityInfoAFn = DWORD(WINAPI *)(LPSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
using SetSecurityInfoFn = DWORD(WINAPI *)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);

SetNamedSecurityInfoAFn RealSetNamedSecurityInfoA;
SetSecurityInfoFn RealSetSecurityInfo;

DWORD WINAPI ProbeSetNamedSecurityInfoA(LPSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION information,
                                        PSID owner, PSID group, PACL dacl, PACL sacl)
{
    char sddl[1024];
    Describe(owner, dacl, information & PROTECTED_DACL_SECURITY_INFORMATION, sddl, sizeof sddl);
    Record("SetNamedSecurityInfoA|%s|%d|0x%08lx|%s", name, static_cast<int>(type), information, sddl);
    return RealSetNamedSecurityInfoA(name, type, information, owner, group, dacl, sacl);
}

DWORD WINAPI ProbeSetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION information, PSID owner,
                                  PSID group, PACL dacl, PACL sacl)
{
    char sddl[1024];
    Describe(owner, dacl, information & PROTECTED_DACL_SECURITY_INFORMATION, sddl, sizeof sddl);
    char path[MAX_PATH] = "?";
    GetFinalPathNameByHandleA(handle, path, MAX_PATH, FILE_NAME_NORMALIZED);
    // The path as the installer names it, without the "\\?\" of a final path.
    const char *name = std::strncmp(path, "\\\\?\\", 4) ? path : path + 4;
    Record("SetSecurityInfo|%s|%d|0x%08lx|%s", name, static_cast<int>(type), information, sddl);
    return RealSetSecurityInfo(handle, type, information, owner, group, dacl, sacl);
}

LONG WINAPI ProbeRegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                 REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    Record("RegCreateKeyExA|%s", subKey ? subKey : "");
    return RegCreateKeyExA(key, subKey, reserved, keyClass, options, access, security, result, disposition);
}

LONG WINAPI ProbeRegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size)
{
    Record("RegSetValueExA|%s", name ? name : "");
    return RegSetValueExA(key, name, reserved, type, data, size);
}

LONG WINAPI ProbeRegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    Record("RegDeleteKeyA|%s", subKey ? subKey : "");
    return RegDeleteKeyA(key, subKey);
}

LONG WINAPI ProbeRegDeleteValueA(HKEY key, LPCSTR name)
{
    Record("RegDeleteValueA|%s", name ? name : "");
    return RegDeleteValueA(key, name);
}

void WINAPI ProbeSHChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2)
{
    Record("SHChangeNotify|0x%08lx|0x%x", static_cast<unsigned long>(eventId), flags);
    SHChangeNotify(eventId, flags, item1, item2);
}

// A declined UAC prompt.
BOOL WINAPI ProbeShellExecuteExW(SHELLEXECUTEINFOW *execute)
{
    char verb[32] = "", parameters[2048] = "";
    if (execute->lpVerb)
        WideCharToMultiByte(CP_UTF8, 0, execute->lpVerb, -1, verb, sizeof verb, nullptr, nullptr);
    if (execute->lpParameters)
        WideCharToMultiByte(CP_UTF8, 0, execute->lpParameters, -1, parameters, sizeof parameters, nullptr, nullptr);
    Record("ShellExecuteExW|%s|0x%lx|%s|declined", verb, execute->fMask, parameters);
    SetLastError(ERROR_CANCELLED);
    return FALSE;
}

FARPROC WINAPI ProbeGetProcAddress(HMODULE module, LPCSTR name)
{
    const FARPROC real = GetProcAddress(module, name);
    if (!real || reinterpret_cast<ULONG_PTR>(name) < 0x10000)
        return real;
    if (!std::strcmp(name, "SetNamedSecurityInfoA")) {
        RealSetNamedSecurityInfoA = reinterpret_cast<SetNamedSecurityInfoAFn>(reinterpret_cast<void *>(real));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ProbeSetNamedSecurityInfoA));
    }
    if (!std::strcmp(name, "ShellExecuteExW") && *Env("VORN_PROBE_DECLINE_ELEVATION"))
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ProbeShellExecuteExW));
    if (!std::strcmp(name, "SetSecurityInfo")) {
        RealSetSecurityInfo = reinterpret_cast<SetSecurityInfoFn>(reinterpret_cast<void *>(real));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ProbeSetSecurityInfo));
    }
    return real;
}

int WINAPI ProbeMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    if (caption && !std::strcmp(Env("VORN_PROBE_FAIL_BOX"), caption)) {
        Record("MessageBoxA|%s|failed", caption);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    Record("MessageBoxA|%s|shown", caption);
    return MessageBoxA(owner, text, caption, style);
}

HANDLE WINAPI ProbeCreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL owned, LPCSTR name)
{
    const char *mode = Env("VORN_PROBE_MUTEX");
    const bool global = name && !std::strncmp(name, "Global\\", 7);
    if (!std::strcmp(mode, "refuse-all") || (global && !std::strcmp(mode, "refuse-global"))) {
        Record("CreateMutexA|%s|refused", name);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const HANDLE mutex = CreateMutexA(attributes, owned, name);
    const DWORD error = GetLastError();
    Record("CreateMutexA|%s|%s|%lu", name ? name : "", mutex ? "made" : "failed", error);
    SetLastError(error);
    return mutex;
}

UINT WINAPI ProbeSetErrorMode(UINT mode)
{
    const UINT old = SetErrorMode(mode);
    Record("SetErrorMode|0x%04x|was 0x%04x", mode, old);
    return old;
}

DWORD WINAPI ProbeGetCurrentProcessId()
{
    return 4242;
}

DWORD WINAPI ProbeGetTickCount()
{
    return 1000;
}

struct Patch {
    const char *dll;
    const char *name;
    void *replacement;
    const char *onlyWhen;  // an environment variable that must be set, or nullptr
};

const Patch kPatches[] = {
    {"kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(&ProbeGetProcAddress), nullptr},
    {"kernel32.dll", "CreateMutexA", reinterpret_cast<void *>(&ProbeCreateMutexA), nullptr},
    {"kernel32.dll", "SetErrorMode", reinterpret_cast<void *>(&ProbeSetErrorMode), nullptr},
    {"kernel32.dll", "GetCurrentProcessId", reinterpret_cast<void *>(&ProbeGetCurrentProcessId),
     "VORN_PROBE_FIXED_NAME"},
    {"kernel32.dll", "GetTickCount", reinterpret_cast<void *>(&ProbeGetTickCount), "VORN_PROBE_FIXED_NAME"},
    {"user32.dll", "MessageBoxA", reinterpret_cast<void *>(&ProbeMessageBoxA), nullptr},
    {"advapi32.dll", "RegCreateKeyExA", reinterpret_cast<void *>(&ProbeRegCreateKeyExA), nullptr},
    {"advapi32.dll", "RegSetValueExA", reinterpret_cast<void *>(&ProbeRegSetValueExA), nullptr},
    {"advapi32.dll", "RegDeleteKeyA", reinterpret_cast<void *>(&ProbeRegDeleteKeyA), nullptr},
    {"advapi32.dll", "RegDeleteValueA", reinterpret_cast<void *>(&ProbeRegDeleteValueA), nullptr},
    {"shell32.dll", "SHChangeNotify", reinterpret_cast<void *>(&ProbeSHChangeNotify), nullptr},
};

// Points the main program's import of each watched function at the probe.
void PatchImports()
{
    auto *base = reinterpret_cast<unsigned char *>(GetModuleHandleA(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return;
    for (auto *entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        const char *dll = reinterpret_cast<const char *>(base + entry->Name);
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + (entry->OriginalFirstThunk
                                                                          ? entry->OriginalFirstThunk
                                                                          : entry->FirstThunk));
        auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32)
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            for (const Patch &patch : kPatches) {
                if (lstrcmpiA(dll, patch.dll) || std::strcmp(reinterpret_cast<const char *>(byName->Name), patch.name))
                    continue;
                if (patch.onlyWhen && !*Env(patch.onlyWhen))
                    continue;
                DWORD old = 0;
                VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &old);
                addresses->u1.Function = reinterpret_cast<DWORD>(patch.replacement);
                VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, old, &old);
                Record("patched|%s", patch.name);
            }
        }
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        const char *mode = Env("VORN_PROBE_ERROR_MODE");
        if (*mode)
            SetErrorMode(static_cast<UINT>(std::strtoul(mode, nullptr, 0)));
        PatchImports();
    }
    return TRUE;
}

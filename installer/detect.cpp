#include "base/text.h"
#include "installer/stages.h"
#include "installer/state.h"
#include "payload/decode.h"

// The version block takes the first 4096 bytes of WorkBuffer.
constexpr DWORD kVersionBlockSize = 4096;

bool IsNewerThanThisRelease(signed char major, signed char minor, signed char build)
{
    if (major != 2)
        return major > 2;
    if (minor != 9)
        return minor > 9;
    return build > 0;
}

// version.dll is not one of the system's known DLLs: loaded by name it could
// be a planted copy from the installer's own folder, so it is loaded from
// the system directory by its full path.
static HMODULE LoadSystemVersionDll()
{
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    size_t end = length;
    if (path[end - 1] != '\\')
        end = PutText(path, MAX_PATH, end, "\\");
    if (end == kNoRoom || PutText(path, MAX_PATH, end, "version.dll") == kNoRoom)
        return nullptr;
    return LoadLibraryA(path);
}

template <typename Function>
static Function Resolve(HMODULE module, const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// Reads the fixed version information of `file` into InstalledVersion; false
// when the file has none.
static bool ReadInstalledVersion(const char *file)
{
    using GetFileVersionInfoFn = BOOL(WINAPI *)(LPCSTR, DWORD, DWORD, LPVOID);
    using VerQueryValueFn = BOOL(WINAPI *)(LPCVOID, LPCSTR, LPVOID *, PUINT);
    HMODULE version = LoadSystemVersionDll();
    if (!version)
        return false;
    auto getFileVersionInfo = Resolve<GetFileVersionInfoFn>(version, "GetFileVersionInfoA");
    auto verQueryValue = Resolve<VerQueryValueFn>(version, "VerQueryValueA");

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedLength = 0;
    const bool found = getFileVersionInfo && verQueryValue &&
                       getFileVersionInfo(file, 0, kVersionBlockSize, WorkBuffer) &&
                       verQueryValue(WorkBuffer, "\\", reinterpret_cast<LPVOID *>(&fixed), &fixedLength) &&
                       fixed && fixedLength >= sizeof(VS_FIXEDFILEINFO);
    if (found) {
        InstalledVersion.major = static_cast<signed char>(HIWORD(fixed->dwFileVersionMS) & 0xFF);
        InstalledVersion.minor = static_cast<signed char>(LOWORD(fixed->dwFileVersionMS) & 0xFF);
        InstalledVersion.build = static_cast<signed char>(HIWORD(fixed->dwFileVersionLS) & 0xFF);
    }
    FreeLibrary(version);
    return found;
}

static void ConfirmOverNewerVersion()
{
    const Version &v = InstalledVersion;
    if (!IsNewerThanThisRelease(v.major, v.minor, v.build))
        return;
    char text[160];
    wsprintfA(text, "You already have version %i.%i of Vorn installed.\nAre you sure you want to install version 2.9?",
              v.major, v.build ? v.minor * 10 + v.build : v.minor);
    if (MessageBoxA(nullptr, text, "Newer Vorn installed", MB_YESNO | MB_ICONQUESTION) == IDNO)
        ExitProcess(0);
}

void DetectInstalledVersion()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{7A31C2E4-5B09-4D8F-9E62-A1C3F0B8D754}\\InProcServer32", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // The registered path names the shell extension in the install directory:
    // with the longest directory the dialog accepts (247 characters) it takes
    // 261 bytes, one more than InstallDir holds. It is read into WorkBuffer,
    // behind the version block, and cut there.
    char *registered = WorkBuffer + kVersionBlockSize;
    constexpr DWORD kRegisteredSize = MAX_PATH + 1;
    DWORD length = kRegisteredSize;
    const LONG read = RegQueryValueExA(key, "", nullptr, nullptr, reinterpret_cast<BYTE *>(registered), &length);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return;
    // The stored text may lack its NUL; it ends inside the buffer either way.
    if (length < kRegisteredSize)
        registered[length] = '\0';
    size_t cut = TerminateWithin(registered, kRegisteredSize);
    while (cut > 0 && registered[cut - 1] != '\\')
        --cut;
    // cut is one past the last backslash. None, or only at the first
    // position: no installed copy. A directory too long to name the main
    // program in it would be refused by the directory dialog: the default
    // directory serves better.
    if (cut <= 1)
        return;
    registered[cut - 1] = '\0';
    if (PutText(InstallDir, MAX_PATH, 0, registered) == kNoRoom ||
        PutText(InstallDir, MAX_PATH, cut - 1, "\\VornGui.exe") == kNoRoom) {
        InstallDir[0] = '\0';
        return;
    }
    if (ReadInstalledVersion(InstallDir))
        ConfirmOverNewerVersion();
    InstallDir[cut - 1] = '\0';
}

void ChooseDefaultInstallDir()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        DWORD length = MAX_PATH;
        const LONG read = RegQueryValueExA(key, "ProgramFilesDir", nullptr, nullptr,
                                           reinterpret_cast<BYTE *>(InstallDir), &length);
        RegCloseKey(key);
        if (read == ERROR_SUCCESS) {
            if (length < MAX_PATH)
                InstallDir[length] = '\0';
            if (PutText(InstallDir, MAX_PATH, TerminateWithin(InstallDir, MAX_PATH), "\\Vorn") != kNoRoom)
                return;
        }
    }
    PutText(InstallDir, MAX_PATH, 0, "C:\\Program Files\\Vorn");
}

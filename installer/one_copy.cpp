// The one-copy mutex.
#include "installer/one_copy.h"

#include "base/system.h"

namespace {

enum class Claim { Made, Taken, MayNotCreate, Failed };

Claim ClaimName(const char *name, DWORD *unmade)
{
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    const DWORD error = GetLastError();
    if (mutex)
        return error == ERROR_ALREADY_EXISTS ? Claim::Taken : Claim::Made;
    *unmade = error;
    if (error != ERROR_ACCESS_DENIED)
        return Claim::Failed;
    // Refused: a mutex that exists and is not this user's to open, or, for
    // a Global\ name, a session without the right to create global objects.
    const HANDLE existing = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (existing) {
        CloseHandle(existing);
        return Claim::Taken;
    }
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Claim::MayNotCreate : Claim::Taken;
}

}  // namespace

bool AnotherCopyRunning(DWORD *unmade)
{
    *unmade = 0;
    // Windows 9x and NT 4 have no Global\ namespace; there the plain name
    // serves, as it does in a session that may not create global objects.
    const DWORD version = GetVersion();
    const bool sessions = !IsWindows9x() && LOBYTE(LOWORD(version)) >= 5;
    Claim claim = sessions ? ClaimName("Global\\Vorn 2.9 Setup", unmade) : Claim::MayNotCreate;
    if (claim == Claim::MayNotCreate) {
        *unmade = 0;
        claim = ClaimName("Vorn 2.9 Setup", unmade);
    }
    return claim == Claim::Taken;
}

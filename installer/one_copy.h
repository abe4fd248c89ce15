// One installer at a time: a second one would write the same files and keys
// under the first.
#pragma once

#include <windows.h>

// True when another copy of the installer runs: the one-copy mutex exists
// already, or exists and this process may not open it (another user's
// elevated copy holds it). A Global\ name this session may not create is
// replaced by the session's own name. Any other failure to make the mutex
// is no reason to stop: `*unmade` gets its error code, for the log, which is
// not open yet; 0 when the mutex was made. The mutex lives until the
// process ends.
bool AnotherCopyRunning(DWORD *unmade);

// Writes the embedded files to disk, one at a time, asking the user to retry
// every failure.
#pragma once

#include <windows.h>

// The file being written; INVALID_HANDLE_VALUE or nullptr when none is open.
extern HANDLE OutputFile;

// What becomes of a file that another process holds open.
enum class WhenHeld {
    Ask,            // the retry box
    ReplaceAtBoot,  // written under a temporary name and replaced at the next boot
    SetAside,       // renamed aside in its folder (a loaded DLL may be) and written anew
};

// Creates (or empties) `fileName` in the current directory and makes it the
// OutputFile; a held file as `whenHeld` says (see fileout/reboot.h). Returns
// 1 when OutputFile is open for writing, 0 when the user gave up, or an
// unattended run's tries ran out (the run is then noted incomplete), or the
// replacement at boot could not be arranged (the temporary file is then
// still open).
int OpenOutputFile(const char *fileName, WhenHeld whenHeld);

// Appends the decoded chunk, the first `length` bytes at
// WorkSlice::kChunk of WorkBuffer, to OutputFile. Returns 1
// when they were all written, 0 when the user cancelled after a failure (or
// an unattended run's tries ran out; the run is then noted incomplete).
int WriteOutputChunk(DWORD length);

// Gives OutputFile its stored local time as last-write time and closes it;
// false (logged) when either fails.
bool CloseOutputFile(const FILETIME *localTime);

// Closes OutputFile if a file is open in it.
void CloseOutputFileIfOpen();

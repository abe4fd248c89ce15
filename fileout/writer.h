// Writes the embedded files to disk, one at a time, asking the user to retry
// every failure.
#pragma once

#include <windows.h>

// The file being written; INVALID_HANDLE_VALUE or nullptr when none is open.
extern HANDLE OutputFile;

// Creates (or empties) `fileName` in the current directory and makes it the
// OutputFile. With `allowDeferred` set, a file held open by another process is
// written under a temporary name and replaced at the next boot. Returns 1 when
// OutputFile is open for writing, 0 when the user gave up, or an unattended
// run's tries ran out (the run is then noted incomplete), or the replacement
// at boot could not be arranged (the temporary file is then still open).
int OpenOutputFile(const char *fileName, bool allowDeferred);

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

// The file calls of the writer, the boot-time replacement and the log, each
// in one place.
#pragma once

#include <windows.h>

// Creates `fileName` (relative to the current directory, or a full path)
// for writing, shared with nobody: CREATE_ALWAYS empties an existing file,
// CREATE_NEW refuses it. INVALID_HANDLE_VALUE with the reason in the last
// error code otherwise.
HANDLE CreateForWriting(const char *fileName, DWORD disposition = CREATE_ALWAYS);

// Opens `path` for reading and writing, shared with nobody, with the given
// creation disposition (OPEN_EXISTING, OPEN_ALWAYS); INVALID_HANDLE_VALUE
// with the reason in the last error code otherwise.
HANDLE OpenForUpdate(const char *path, DWORD disposition);

// Writes all `length` bytes at the file pointer. A write that the system
// cuts short (the disk is full) fails with ERROR_DISK_FULL as the last error.
bool WriteAll(HANDLE file, const void *data, DWORD length);

// Reads exactly `length` bytes from the file pointer on.
bool ReadAll(HANDLE file, void *data, DWORD length);

// Closes `*file` when it is open (neither INVALID_HANDLE_VALUE nor nullptr)
// and marks it closed; false when the system reports the close as failed.
bool CloseFile(HANDLE *file);

// The file calls of the writer, the boot-time replacement and the log, each
// in one place.
#pragma once

#include <windows.h>

// Creates `fileName` (relative to the current directory, or a full path)
// for writing, shared with nobody: CREATE_ALWAYS empties an existing file,
// CREATE_NEW refuses it. INVALID_HANDLE_VALUE with the reason in the last
// error code otherwise (ERROR_SHARING_VIOLATION for a file held open).
// On the NT family no byte goes through a planted link: the name is opened
// without following a final link, and an existing file is emptied only when
// its handle shows a file of its own in its folder (base/opened_name.h). A
// hard link or a link of the file system is deleted as a name and a new file
// made in its place; a name that leads out of its folder is left alone and
// fails with ERROR_CANT_RESOLVE_FILENAME.
// On the NT family the name is opened by its UTF-16 text (through
// CreateForWritingWide).
HANDLE CreateForWriting(const char *fileName, DWORD disposition = CREATE_ALWAYS);

// CreateForWriting of a UTF-16 name, on the NT family only: a name the ANSI
// code page cannot hold gets the same checks.
HANDLE CreateForWritingWide(const WCHAR *fileName, DWORD disposition = CREATE_ALWAYS);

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

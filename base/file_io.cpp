// Creating, opening, reading, writing and closing files.
#include "base/file_io.h"

HANDLE CreateForWriting(const char *fileName, DWORD disposition)
{
    return CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, disposition,
                       FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenForUpdate(const char *path, DWORD disposition)
{
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool WriteAll(HANDLE file, const void *data, DWORD length)
{
    DWORD written = 0;
    if (!WriteFile(file, data, length, &written, nullptr))
        return false;
    if (written == length)
        return true;
    SetLastError(ERROR_DISK_FULL);
    return false;
}

bool ReadAll(HANDLE file, void *data, DWORD length)
{
    DWORD read = 0;
    return length == 0 || (ReadFile(file, data, length, &read, nullptr) && read == length);
}

bool CloseFile(HANDLE *file)
{
    if (*file == INVALID_HANDLE_VALUE || !*file)
        return true;
    const BOOL closed = CloseHandle(*file);
    *file = INVALID_HANDLE_VALUE;
    return closed != FALSE;
}

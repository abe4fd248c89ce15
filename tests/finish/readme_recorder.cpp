// Stands in for the program that opens text files: registered as the "open"
// command of .txt files as
//   "<this exe>" "<log file>" "%1"
// it appends the document it was asked to open, one line, to the log file and
// exits without showing anything. Before that it writes the process id of the
// program that started it (its parent), in decimal, into "<log file>.opener";
// the id, because that program may have ended by then.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/process_list.h"

namespace {

bool WriteOpener(const std::string &path)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::string name = std::to_string(vorn_test::ParentProcessId(GetCurrentProcessId()));
    DWORD written = 0;
    const BOOL ok = WriteFile(file, name.data(), static_cast<DWORD>(name.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == name.size();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (__argc != 3)
        return 2;
    // First, so that the log line, which the tests wait for, comes last.
    if (!WriteOpener(std::string(__argv[1]) + ".opener"))
        return 1;
    const HANDLE log = CreateFileA(__argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 1;
    const char *document = __argv[2];
    char line[MAX_PATH + 2];
    const size_t length = std::strlen(document);
    if (length > MAX_PATH)
        return 1;
    std::memcpy(line, document, length);
    line[length] = '\n';
    DWORD written = 0;
    const BOOL ok = WriteFile(log, line, static_cast<DWORD>(length + 1), &written, nullptr);
    CloseHandle(log);
    return ok && written == length + 1 ? 0 : 1;
}

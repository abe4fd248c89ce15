#include "support/files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#ifndef VORN_SMALL_DISK
#error "VORN_SMALL_DISK (Windows path of the small disk's mount point) must be defined by the build"
#endif

#include "support/installer_facts.h"
#include "support/wine_host.h"

namespace vorn_test {

namespace {

std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

}  // namespace

std::string JoinPath(const std::string &directory, const std::string &name)
{
    if (directory.empty())
        return name;
    // The last character, not the last byte: in a two-byte code page a
    // character may end in 0x5C.
    const char *last = CharPrevA(directory.c_str(), directory.c_str() + directory.size());
    if (*last == '\\' && last + 1 == directory.c_str() + directory.size())
        return directory + name;
    return directory + "\\" + name;
}

std::vector<size_t> SeparatorsOf(const std::string &path)
{
    std::vector<size_t> offsets;
    for (const char *at = path.c_str(); *at; at = CharNextA(at))
        if (*at == '\\')
            offsets.push_back(static_cast<size_t>(at - path.c_str()));
    return offsets;
}

std::string NameOf(const std::string &path)
{
    const std::vector<size_t> separators = SeparatorsOf(path);
    return separators.empty() ? path : path.substr(separators.back() + 1);
}

std::string DirectoryOf(const std::string &path)
{
    const std::vector<size_t> separators = SeparatorsOf(path);
    return separators.empty() ? std::string() : path.substr(0, separators.back());
}

std::vector<std::string> NamesOf(const std::string &path)
{
    std::vector<std::string> names;
    size_t from = 0;
    std::vector<size_t> ends = SeparatorsOf(path);
    ends.push_back(path.size());
    for (const size_t end : ends) {
        if (end > from)
            names.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    return names;
}

// -------------------------------------------------------------------- files

bool FileExists(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectory(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

LONGLONG FileSize(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool FileFacts(const std::string &path, BY_HANDLE_FILE_INFORMATION *facts)
{
    const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL read = GetFileInformationByHandle(file, facts);
    CloseHandle(file);
    return read != FALSE;
}

DWORD LinkCount(const std::string &path)
{
    BY_HANDLE_FILE_INFORMATION facts;
    return FileFacts(path, &facts) ? facts.nNumberOfLinks : 0;
}

DWORD LinkCount(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION facts;
    const BOOL read = GetFileInformationByHandle(file, &facts);
    CloseHandle(file);
    return read ? facts.nNumberOfLinks : 0;
}

std::wstring Wide(const std::string &ansi)
{
    std::wstring wide(ansi.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(length > 0 ? length - 1 : 0);
    return wide;
}

bool ReadFileBytes(const std::string &path, std::vector<unsigned char> *bytes)
{
    bytes->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    unsigned char chunk[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            ok = false;
            break;
        }
        if (!read)
            break;
        bytes->insert(bytes->end(), chunk, chunk + read);
    }
    CloseHandle(file);
    return ok;
}

std::string FileText(const std::string &path)
{
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, &bytes))
        return "<unreadable " + path + ">";
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> TextLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::vector<std::string> InstallerLogLines(const std::string &text)
{
    // "YYYY-MM-DD hh:mm:ss.mmm ", the local time to the millisecond.
    static const char kStampShape[] = "dddd-dd-dd dd:dd:dd.ddd ";
    const size_t stampLength = sizeof kStampShape - 1;
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the log ends in a line without its end: " << text.substr(at);
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        bool stamped = line.size() > stampLength;
        for (size_t i = 0; stamped && i < stampLength; ++i)
            stamped = kStampShape[i] == 'd' ? isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == kStampShape[i];
        if (!stamped) {
            ADD_FAILURE() << "a log line without its time: " << line;
            continue;
        }
        lines.push_back(line.substr(stampLength));
    }
    return lines;
}

bool WriteFileBytes(const std::string &path, const std::string &bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool LastWriteTime(const std::string &path, FILETIME *utc)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    *utc = data.ftLastWriteTime;
    return true;
}

::testing::AssertionResult SameAsProductFile(const std::string &path, const std::string &name)
{
    std::vector<unsigned char> actual, expected;
    if (!ReadFileBytes(ProductFilePath(name), &expected))
        return ::testing::AssertionFailure() << "cannot read the product file " << ProductFilePath(name);
    if (!ReadFileBytes(path, &actual))
        return ::testing::AssertionFailure() << "cannot read " << path << " (error " << GetLastError() << ")";
    const size_t common = std::min(actual.size(), expected.size());
    const auto mismatch = std::mismatch(actual.begin(), actual.begin() + common, expected.begin());
    const size_t at = static_cast<size_t>(mismatch.first - actual.begin());
    if (at < common)
        return ::testing::AssertionFailure()
               << path << " differs from " << name << " at byte " << at << " (" << Hex(actual[at]) << " instead of "
               << Hex(expected[at]) << ")";
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << path << " is " << actual.size() << " bytes, " << name << " is "
                                             << expected.size();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HasAllProductFiles(const std::string &directory)
{
    for (const ProductFile &file : kProductFiles) {
        const ::testing::AssertionResult same = SameAsProductFile(JoinPath(directory, file.name), file.name);
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

size_t WritingPosition(const std::string &name)
{
    for (size_t i = 0; i < sizeof kProductFiles / sizeof kProductFiles[0]; ++i)
        if (name == kProductFiles[i].name)
            return i;
    ADD_FAILURE() << "not a product file: " << name;
    return 0;
}

std::string ShortDirectory(const std::string &directory)
{
    const std::string withSlash = JoinPath(directory, "");
    char shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(withSlash.c_str(), shortPath, MAX_PATH);
    EXPECT_TRUE(length > 0 && length < MAX_PATH) << "GetShortPathNameA(" << withSlash << ") failed";
    return shortPath;
}

bool RemoveTree(const std::string &path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileA(path.c_str()) || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(JoinPath(path, "*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..")
                RemoveTree(JoinPath(path, name));
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    return RemoveDirectoryA(path.c_str()) || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> DirectoryEntries(const std::string &directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(JoinPath(directory, "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

::testing::AssertionResult PlaceMainProgram(const std::string &path, WORD major, WORD minor, WORD build,
                                            WORD revision)
{
    std::vector<unsigned char> image;
    if (!ReadFileBytes(ProductFilePath("VornGui.exe"), &image))
        return ::testing::AssertionFailure() << "cannot read " << ProductFilePath("VornGui.exe");
    // VS_FIXEDFILEINFO, DWORD-aligned: dwSignature 0xFEEF04BD, dwStrucVersion, dwFileVersionMS, dwFileVersionLS, ...
    const unsigned char signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    size_t at = 0;
    while (at + 16 <= image.size() && !std::equal(signature, signature + 4, image.begin() + at))
        at += 4;
    if (at + 16 > image.size())
        return ::testing::AssertionFailure() << "no fixed version information in the product's main program";
    const DWORD words[2] = {static_cast<DWORD>(major) << 16 | minor, static_cast<DWORD>(build) << 16 | revision};
    for (size_t i = 0; i < 8; ++i)
        image[at + 8 + i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    if (!WriteFileBytes(path, std::string(image.begin(), image.end())))
        return ::testing::AssertionFailure() << "cannot write " << path << " (error " << GetLastError() << ")";
    return ::testing::AssertionSuccess();
}

HeldFile::HeldFile(const std::string &path, DWORD disposition)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                          nullptr))
{
}

void HeldFile::Release()
{
    if (handle_ != INVALID_HANDLE_VALUE)
        CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

namespace {
constexpr const char *kScratchRoot = "C:\\vorn-scratch";
}

ScratchDir::ScratchDir()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            c = '_';
    path_ = JoinPath(kScratchRoot, name);
    CreateDirectoryA(kScratchRoot, nullptr);
    if (!RemoveTree(path_) || !CreateDirectoryA(path_.c_str(), nullptr))
        ADD_FAILURE() << "cannot make a fresh scratch directory " << path_ << " (error " << GetLastError() << ")";
}

ScratchDir::~ScratchDir()
{
    if (!RemoveTree(path_))
        ADD_FAILURE() << "cannot remove the scratch directory " << path_ << " (a file still open?)";
    RemoveDirectoryA(kScratchRoot);  // only if no other scratch directory is left
}

// ------------------------------------------------------------------- stamps

ULONGLONG Ticks(const FILETIME &time)
{
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

namespace {

std::string DescribeTime(const FILETIME &time)
{
    SYSTEMTIME s;
    if (!FileTimeToSystemTime(&time, &s))
        return "(invalid time " + std::to_string(Ticks(time)) + ")";
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u UTC", s.wYear, s.wMonth, s.wDay, s.wHour,
                  s.wMinute, s.wSecond, s.wMilliseconds);
    return text;
}

// Minutes to add to local time to get UTC, as in force at this moment (daylight saving time included when it is
// in force now).
LONG CurrentBiasMinutes()
{
    TIME_ZONE_INFORMATION zone;
    const DWORD state = GetTimeZoneInformation(&zone);
    return zone.Bias + (state == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
}

}  // namespace

FILETIME ExpectedStamp(const std::string &name)
{
    for (const StoredTime &stored : kStoredTimes) {
        if (name != stored.name)
            continue;
        // The wall-clock time read as if it were UTC, i.e. before any conversion.
        const SYSTEMTIME local = stored.Local();
        FILETIME wallClock = {};
        SystemTimeToFileTime(&local, &wallClock);
        const ULONGLONG ticks =
            Ticks(wallClock) + static_cast<ULONGLONG>(static_cast<LONGLONG>(CurrentBiasMinutes()) * 600000000LL);
        FILETIME time;
        time.dwLowDateTime = static_cast<DWORD>(ticks);
        time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
        return time;
    }
    ADD_FAILURE() << "no stored time for " << name;
    return FILETIME{};
}

::testing::AssertionResult HasStoredStamp(const std::string &path, const std::string &name)
{
    FILETIME actual;
    if (!LastWriteTime(path, &actual))
        return ::testing::AssertionFailure() << "cannot read the time of " << path;
    const FILETIME expected = ExpectedStamp(name);
    if (Ticks(actual) != Ticks(expected))
        return ::testing::AssertionFailure() << path << " was last written " << DescribeTime(actual) << ", expected "
                                             << DescribeTime(expected);
    return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------- a full disk

ULONGLONG SmallDisk::Pages(ULONGLONG bytes) { return (bytes + kPage - 1) / kPage * kPage; }

ULONGLONG SmallDisk::SpaceBefore(const std::string &name)
{
    ULONGLONG space = 0;
    for (const ProductFile &file : kProductFiles) {
        if (name == file.name)
            break;
        space += Pages(file.size);
    }
    return space;
}

std::string SmallDisk::SmallDiskPath() { return VORN_SMALL_DISK; }

::testing::AssertionResult SmallDisk::IsMounted() const
{
    if (FileExists(JoinPath(path_, "mounted")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no small disk at " << path_ << ": the full-disk tests need root (the small "
                                         << "disk is a tmpfs that ctest mounts through the fixture vorn_small_disk_up)";
}

void SmallDisk::Empty()
{
    for (const std::string &name : DirectoryEntries(path_)) {
        if (name != "mounted") {
            EXPECT_TRUE(RemoveTree(JoinPath(path_, name))) << name;
        }
    }
}

ULONGLONG SmallDisk::FreeBytes() const
{
    ULARGE_INTEGER available = {}, total = {}, free = {};
    if (!GetDiskFreeSpaceExA((path_ + "\\").c_str(), &available, &total, &free))
        ADD_FAILURE() << "cannot read the free space of " << path_ << " (error " << GetLastError() << ")";
    return available.QuadPart;
}

::testing::AssertionResult SmallDisk::LeaveFree(ULONGLONG room)
{
    const ULONGLONG free = FreeBytes();
    if (free < room)
        return ::testing::AssertionFailure() << "only " << free << " bytes free, " << room << " needed";
    const std::string filler = Filler();
    HANDLE file = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::testing::AssertionFailure() << "cannot create " << filler;
    const std::vector<char> block(65536, 'f');
    for (ULONGLONG left = free - room; left;) {
        const DWORD size = static_cast<DWORD>(std::min<ULONGLONG>(left, block.size()));
        DWORD written = 0;
        if (!WriteFile(file, block.data(), size, &written, nullptr) || written != size)
            break;
        left -= size;
    }
    CloseHandle(file);
    const ULONGLONG now = FreeBytes();
    if (now != room)
        return ::testing::AssertionFailure() << "the filler left " << now << " bytes free, not " << room;
    return ::testing::AssertionSuccess();
}

bool SmallDisk::MakeRoom() { return DeleteFileA(Filler().c_str()) != 0; }

}  // namespace vorn_test

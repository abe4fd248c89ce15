#include "finish/finish_helpers.h"

#include <shlobj.h>

#include <functional>

#include "support/driver.h"

#ifndef FINISH_README_RECORDER_EXE
#error "FINISH_README_RECORDER_EXE (Windows path of the recorder program) must be defined by the build"
#endif

namespace vorn_test {

namespace {

constexpr const char *kRecorderClass = "VornFinishTestTxt";

bool RecorderIsRunning()
{
    bool listed = false;
    const bool found = ProcessIdByName(NameOf(FINISH_README_RECORDER_EXE), &listed) != 0;
    return found || !listed;  // unknown: callers wait and then fail with a message
}

// The log's lines, when the log is there and its last line is complete.
bool ReadLog(const std::string &path, std::vector<std::string> *lines)
{
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(path, &bytes) || bytes.empty() || bytes.back() != '\n')
        return false;
    lines->clear();
    std::string line;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            lines->push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------- shell links

std::string Utf8(const std::wstring &wide)
{
    char utf8[MAX_PATH * 6];
    if (!WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr))
        return std::string();
    return utf8;
}


::testing::AssertionResult ReadLink(const std::string &path, LinkFields *fields)
{
    return ReadLink(Wide(path), fields);
}

namespace {

// A shell link object and its file interface, in COM initialised for it; all released when it goes.
struct TestLinkObject {
    HRESULT initialised = CoInitialize(nullptr);
    IShellLinkA *link = nullptr;
    IPersistFile *file = nullptr;
    HRESULT made;

    TestLinkObject()
    {
        made = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void **>(&link));
        if (SUCCEEDED(made))
            made = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    }
    ~TestLinkObject()
    {
        if (file)
            file->Release();
        if (link)
            link->Release();
        if (SUCCEEDED(initialised))
            CoUninitialize();
    }
    TestLinkObject(const TestLinkObject &) = delete;
    TestLinkObject &operator=(const TestLinkObject &) = delete;
};

}  // namespace

::testing::AssertionResult ReadLink(const std::wstring &path, LinkFields *fields)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ::testing::AssertionFailure() << "no link file " << Utf8(path);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    const TestLinkObject object;
    IShellLinkA *const link = object.link;
    HRESULT hr = object.made;
    if (SUCCEEDED(hr))
        hr = object.file->Load(path.c_str(), STGM_READ);
    if (FAILED(hr)) {
        result = ::testing::AssertionFailure() << "cannot load the link " << Utf8(path) << ": HRESULT 0x" << std::hex
                                               << static_cast<unsigned long>(hr);
    } else {
        char text[INFOTIPSIZE];
        *fields = LinkFields();
        text[0] = '\0';
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        fields->target = text;
        text[0] = '\0';
        link->GetArguments(text, INFOTIPSIZE);
        fields->arguments = text;
        text[0] = '\0';
        link->GetIconLocation(text, MAX_PATH, &fields->iconIndex);
        fields->iconFile = text;
        text[0] = '\0';
        link->GetWorkingDirectory(text, MAX_PATH);
        fields->workingDirectory = text;
        text[0] = '\0';
        link->GetDescription(text, INFOTIPSIZE);
        fields->description = text;
        link->GetHotkey(&fields->hotkey);
        link->GetShowCmd(&fields->showCommand);
    }
    return result;
}

::testing::AssertionResult LinkIs(const std::string &path, const std::string &target, const std::string &arguments,
                                  const std::string &iconFile, int iconIndex)
{
    return LinkIs(Wide(path), target, arguments, iconFile, iconIndex);
}

::testing::AssertionResult LinkIs(const std::wstring &path, const std::string &target, const std::string &arguments,
                                  const std::string &iconFile, int iconIndex)
{
    LinkFields link;
    const ::testing::AssertionResult read = ReadLink(path, &link);
    if (!read)
        return read;
    std::string differences;
    auto compare = [&differences](const char *field, const std::string &expected, const std::string &actual) {
        if (expected != actual)
            differences += std::string("\n  ") + field + ": \"" + actual + "\", expected \"" + expected + "\"";
    };
    compare("target", target, link.target);
    compare("arguments", arguments, link.arguments);
    compare("icon file", iconFile, link.iconFile);
    compare("icon index", std::to_string(iconIndex), std::to_string(link.iconIndex));
    compare("working directory", "", link.workingDirectory);
    compare("description", "", link.description);
    compare("hotkey", "0", std::to_string(link.hotkey));
    compare("show command", std::to_string(SW_SHOWNORMAL), std::to_string(link.showCommand));
    if (!differences.empty())
        return ::testing::AssertionFailure() << "link " << Utf8(path) << " differs:" << differences;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WriteLink(const std::string &path, const std::string &target)
{
    const TestLinkObject object;
    HRESULT hr = object.made;
    if (SUCCEEDED(hr))
        hr = object.link->SetPath(target.c_str());
    if (SUCCEEDED(hr))
        hr = object.file->Save(Wide(path).c_str(), TRUE);
    if (FAILED(hr))
        return ::testing::AssertionFailure() << "cannot write the link " << path << ": HRESULT 0x" << std::hex
                                             << static_cast<unsigned long>(hr);
    return ::testing::AssertionSuccess();
}

std::string DesktopLink(LinkOwner owner)
{
    return JoinPath(owner == LinkOwner::EveryUser ? CommonDesktopDirectory() : DesktopDirectory(), "Vorn.lnk");
}

std::string GroupFolder(LinkOwner owner)
{
    return JoinPath(owner == LinkOwner::EveryUser ? CommonProgramsDirectory() : ProgramsDirectory(), "Vorn");
}

std::string GroupLink(const std::string &name, LinkOwner owner) { return JoinPath(GroupFolder(owner), name); }

void ExpectShortcuts(const std::string &directory, bool desktop, bool startMenu, LinkOwner owner)
{
    const std::string program = JoinPath(directory, "VornGui.exe");
    const std::string readme = JoinPath(directory, "VornGui.txt");
    if (desktop)
        EXPECT_TRUE(LinkIs(DesktopLink(owner), program));
    else
        EXPECT_FALSE(FileExists(DesktopLink(owner))) << "no desktop link was asked for";
    if (startMenu) {
        EXPECT_TRUE(LinkIs(GroupLink("Readme.lnk", owner), readme));
        EXPECT_TRUE(LinkIs(GroupLink("Vorn.lnk", owner), program));
        EXPECT_TRUE(LinkIs(GroupLink("Uninstall Vorn.lnk", owner), program, "/u", program, 1));
    } else {
        EXPECT_FALSE(IsDirectory(GroupFolder(owner))) << "no Start Menu group was asked for";
    }
    const LinkOwner other = owner == LinkOwner::EveryUser ? LinkOwner::RunningAccount : LinkOwner::EveryUser;
    EXPECT_FALSE(FileExists(DesktopLink(other))) << "a desktop link in the other folders: " << DesktopLink(other);
    EXPECT_FALSE(IsDirectory(GroupFolder(other))) << "a group in the other folders: " << GroupFolder(other);
}

// ------------------------------------------------------- the shell's folders

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

RedirectedShellFolders::RedirectedShellFolders(const std::wstring &desktop, const std::wstring &programs,
                                               LinkOwner owner, const std::wstring &localAppData)
{
    const bool common = owner == LinkOwner::EveryUser;
    root_ = common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const std::wstring explorer = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
    const struct {
        std::wstring key;
        DWORD type;
    } keys[] = {{explorer + L"User Shell Folders", REG_EXPAND_SZ}, {explorer + L"Shell Folders", REG_SZ}};
    const struct {
        const wchar_t *name;
        const std::wstring &path;
    } folders[] = {{common ? L"Common Desktop" : L"Desktop", desktop},
                   {common ? L"Common Programs" : L"Programs", programs},
                   {L"Local AppData", localAppData}};
    for (const auto &key : keys) {
        for (const auto &folder : folders) {
            if (folder.path.empty())
                continue;
            SavedValue saved;
            saved.key = key.key;
            saved.name = folder.name;
            HKEY handle;
            if (RegCreateKeyExW(root_, key.key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                &handle, nullptr) != ERROR_SUCCESS) {
                written_ = false;
                continue;
            }
            DWORD size = 0;
            if (RegQueryValueExW(handle, folder.name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
                saved.data.resize(size);
                saved.found = RegQueryValueExW(handle, folder.name, nullptr, &saved.type, saved.data.data(),
                                               &size) == ERROR_SUCCESS;
            }
            if (RegSetValueExW(handle, folder.name, 0, key.type, reinterpret_cast<const BYTE *>(folder.path.c_str()),
                               static_cast<DWORD>((folder.path.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
                written_ = false;
            RegCloseKey(handle);
            saved_.push_back(saved);
        }
    }
}

RedirectedShellFolders::~RedirectedShellFolders()
{
    for (const SavedValue &saved : saved_) {
        HKEY handle;
        if (RegOpenKeyExW(root_, saved.key.c_str(), 0, KEY_WRITE, &handle) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot open " << Utf8(saved.key) << " to put its value back";
            continue;
        }
        const LONG put = saved.found ? RegSetValueExW(handle, saved.name.c_str(), 0, saved.type, saved.data.data(),
                                                      static_cast<DWORD>(saved.data.size()))
                                     : RegDeleteValueW(handle, saved.name.c_str());
        EXPECT_EQ(ERROR_SUCCESS, put) << "putting back " << Utf8(saved.key) << "\\" << Utf8(saved.name);
        RegCloseKey(handle);
    }
}

bool RemoveTree(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    return RemoveDirectoryW(path.c_str()) || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// ------------------------------------------------------------------ readme

ReadmeRecorder::ReadmeRecorder(const std::string &logPath) : logPath_(logPath)
{
    const TestRegValue old = TestRegRead(HKEY_CLASSES_ROOT, ".txt", "");
    hadTxt_ = TestRegKeyExists(HKEY_CLASSES_ROOT, ".txt");
    oldTxtClass_ = old.found ? old.AsString() : std::string();
    const std::string command = std::string("\"") + FINISH_README_RECORDER_EXE + "\" \"" + logPath + "\" \"%1\"";
    registered_ = TestRegWriteString(HKEY_CLASSES_ROOT, ".txt", "", kRecorderClass) &&
                  TestRegWriteString(HKEY_CLASSES_ROOT, std::string(kRecorderClass) + "\\shell\\open\\command", "",
                                      command);
}

ReadmeRecorder::~ReadmeRecorder()
{
    EXPECT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, kRecorderClass));
    if (!hadTxt_)
        EXPECT_TRUE(TestRegDeleteTree(HKEY_CLASSES_ROOT, ".txt"));
    else if (oldTxtClass_.empty())
        EXPECT_TRUE(TestRegDeleteValue(HKEY_CLASSES_ROOT, ".txt", ""));
    else
        EXPECT_TRUE(TestRegWriteString(HKEY_CLASSES_ROOT, ".txt", "", oldTxtClass_));
}

::testing::AssertionResult ReadmeRecorder::Clear()
{
    if (!PollUntil([] { return !RecorderIsRunning(); }))
        return ::testing::AssertionFailure() << "the readme recorder keeps running";
    for (const std::string &path : {logPath_, logPath_ + ".opener"}) {
        if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            return ::testing::AssertionFailure() << "cannot delete " << path << ": error " << GetLastError();
    }
    return ::testing::AssertionSuccess();
}

DWORD ReadmeRecorder::LastOpener() const
{
    std::vector<unsigned char> bytes;
    if (!ReadFileBytes(logPath_ + ".opener", &bytes) || bytes.empty())
        return 0;
    return static_cast<DWORD>(std::stoul(std::string(bytes.begin(), bytes.end())));
}

::testing::AssertionResult ReadmeRecorder::WaitForOpened(std::vector<std::string> *documents)
{
    if (!PollUntil([&] { return ReadLog(logPath_, documents); }))
        return ::testing::AssertionFailure() << "no document was opened within " << kWindowTimeoutMs << " ms (no "
                                             << logPath_ << ")";
    if (!PollUntil([] { return !RecorderIsRunning(); }))
        return ::testing::AssertionFailure() << "the readme recorder keeps running";
    ReadLog(logPath_, documents);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ReadmeRecorder::NothingOpened()
{
    if (RecorderIsRunning())
        return ::testing::AssertionFailure() << "the readme recorder was started";
    std::vector<std::string> documents;
    if (FileExists(logPath_)) {
        ReadLog(logPath_, &documents);
        return ::testing::AssertionFailure() << "a document was opened: "
                                             << (documents.empty() ? std::string("?") : documents.front());
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vorn_test

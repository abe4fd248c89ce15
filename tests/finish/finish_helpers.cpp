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

::testing::AssertionResult ReadLink(const std::string &path, LinkFields *fields)
{
    if (!FileExists(path))
        return ::testing::AssertionFailure() << "no link file " << path;
    const HRESULT initialised = CoInitialize(nullptr);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    IShellLinkA *link = nullptr;
    IPersistFile *persist = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void **>(&link));
    if (SUCCEEDED(hr))
        hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persist));
    wchar_t widePath[MAX_PATH];
    if (SUCCEEDED(hr) && !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH))
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = persist->Load(widePath, STGM_READ);
    if (FAILED(hr)) {
        result = ::testing::AssertionFailure() << "cannot load the link " << path << ": HRESULT 0x" << std::hex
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
    if (persist)
        persist->Release();
    if (link)
        link->Release();
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return result;
}

::testing::AssertionResult LinkIs(const std::string &path, const std::string &target, const std::string &arguments,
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
        return ::testing::AssertionFailure() << "link " << path << " differs:" << differences;
    return ::testing::AssertionSuccess();
}

std::string DesktopLink() { return JoinPath(DesktopDirectory(), "Vorn.lnk"); }
std::string GroupFolder() { return JoinPath(ProgramsDirectory(), "Vorn"); }
std::string GroupLink(const std::string &name) { return JoinPath(GroupFolder(), name); }

void ExpectShortcuts(const std::string &directory, bool desktop, bool startMenu)
{
    const std::string program = JoinPath(directory, "VornGui.exe");
    const std::string readme = JoinPath(directory, "VornGui.txt");
    if (desktop)
        EXPECT_TRUE(LinkIs(DesktopLink(), program));
    else
        EXPECT_FALSE(FileExists(DesktopLink())) << "no desktop link was asked for";
    if (startMenu) {
        EXPECT_TRUE(LinkIs(GroupLink("Readme.lnk"), readme));
        EXPECT_TRUE(LinkIs(GroupLink("Vorn.lnk"), program));
        EXPECT_TRUE(LinkIs(GroupLink("Uninstall Vorn.lnk"), program, "/u", program, 1));
    } else {
        EXPECT_FALSE(IsDirectory(GroupFolder())) << "no Start Menu group was asked for";
    }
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

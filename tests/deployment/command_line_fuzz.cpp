// Fuzz target for the command-line reader (libFuzzer, with the address and
// undefined-behaviour sanitizers). The input, cut at its first NUL, is the
// whole command line in a heap block of exactly its length; whatever it
// holds, every text the reader fills stays within its buffer and ends in a
// NUL, and a line that is understood names nothing as wrong.
#include "installer/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "command line property broken: %s\n", what);
        std::abort();
    }
}

// A path with blanks, so that unquoted names with blanks are tried too.
constexpr const char *kSelf = "C:\\Program Files\\Vorn Setup\\setup.exe";

bool Terminated(const char *text, size_t capacity)
{
    return std::memchr(text, '\0', capacity) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t length = strnlen(reinterpret_cast<const char *>(data), size);
    std::unique_ptr<char[]> line(new char[length + 1]);
    std::memcpy(line.get(), data, length);
    line[length] = '\0';

    CommandLine parsed;
    std::memset(&parsed, 0xA5, sizeof parsed);
    const bool understood = ParseCommandLine(line.get(), kSelf, &parsed);
    Require(Terminated(parsed.directory, sizeof parsed.directory), "directory ends in a NUL");
    Require(Terminated(parsed.logPath, sizeof parsed.logPath), "log path ends in a NUL");
    Require(Terminated(parsed.wrong, sizeof parsed.wrong), "wrong argument ends in a NUL");
    Require(understood == (parsed.wrong[0] == '\0'), "understood exactly when nothing is named wrong");
    Require(parsed.log != LogRequest::AtPath || !understood || parsed.logPath[0], "a log path is never empty");
    // Reading the same line again gives the same result.
    CommandLine again;
    Require(ParseCommandLine(line.get(), kSelf, &again) == understood, "the same line reads the same");
    Require(std::memcmp(&again, &parsed, sizeof again) == 0, "the same line fills the same");
    return 0;
}

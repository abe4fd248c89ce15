// A copy of the built installer with one byte of one embedded stream
// inverted, as a bad download or a bad disk would leave it. The stream is
// found in the executable by its own bytes, taken from the catalogue the
// installer was built with (a test that includes this links the payload
// library, which holds the catalogue).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "payload/catalog.h"
#include "support/driver.h"

namespace vorn_test {

// Writes into `directory` (created if missing) the installer under its own
// file name, with the byte at `offset` of `entry`'s stream inverted. `*exe`
// gets the copy's path.
inline ::testing::AssertionResult MakeDamagedInstaller(const std::string &directory, const PayloadEntry &entry,
                                                       long offset, std::string *exe)
{
    std::vector<unsigned char> image;
    if (!ReadFileBytes(SetupExePath(), &image))
        return ::testing::AssertionFailure() << "cannot read " << SetupExePath();
    const unsigned char *stream = entry.stream;
    const auto found = std::search(image.begin(), image.end(), stream, stream + entry.compressedLength);
    if (found == image.end())
        return ::testing::AssertionFailure() << "the stream is not in " << SetupExePath();
    if (std::search(found + 1, image.end(), stream, stream + entry.compressedLength) != image.end())
        return ::testing::AssertionFailure() << "the stream is in " << SetupExePath() << " twice";
    if (offset < 0 || offset >= static_cast<long>(entry.compressedLength))
        return ::testing::AssertionFailure() << "offset " << offset << " lies outside the stream";
    found[offset] ^= 0xFF;

    CreateDirectoryA(directory.c_str(), nullptr);
    *exe = JoinPath(directory, "vorn-2.9-setup.exe");
    if (!WriteFileBytes(*exe, std::string(image.begin(), image.end())))
        return ::testing::AssertionFailure() << "cannot write " << *exe;
    return ::testing::AssertionSuccess();
}

}  // namespace vorn_test

// The installer as signed by the signed-release build (signed_release.sh)
// installs exactly what the unsigned one does: the signature appended to the
// image changes nothing the installer reads.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/driver.h"

namespace {

using namespace vorn_test;

const char kSignedSetup[] = VORN_SIGNED_SETUP_EXE;

// The file's certificate table directory entry (offset and size in the file); zero when unsigned.
IMAGE_DATA_DIRECTORY CertificateTable(const std::string &path)
{
    IMAGE_DATA_DIRECTORY table = {};
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    IMAGE_DOS_HEADER dos;
    if (image.size() < sizeof dos)
        return table;
    std::memcpy(&dos, image.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    if (dos.e_lfanew < 0 || image.size() < static_cast<size_t>(dos.e_lfanew) + sizeof nt)
        return table;
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    table = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    if (table.VirtualAddress + static_cast<size_t>(table.Size) != image.size())
        table = {};  // a signature is the last thing in the file
    return table;
}

class SignedInstaller : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

TEST_F(SignedInstaller, InstallsEveryFileByteExact)
{
    EXPECT_NE(0u, CertificateTable(kSignedSetup).Size) << kSignedSetup << " carries no signature";
    EXPECT_EQ(0u, CertificateTable(SetupExePath()).Size) << "the unsigned build carries a signature";

    const std::string directory = scratch_.Sub("Vorn");
    InstallerRun run(kSignedSetup);
    ASSERT_TRUE(run.Start(scratch_.Path()));
    ASSERT_TRUE(run.InstallTo(directory));
    EXPECT_TRUE(HasAllProductFiles(directory));
}

}  // namespace

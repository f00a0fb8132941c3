/*
 * Runs installRoot and installSelf on FakePlatform over a real temporary folder. The tests check
 * which folder is chosen and created, and when the running installer is copied into it. They also
 * check that two processes are started only after a successful copy.
 */
#include "core/install_root.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using kvtest::FakePlatform;
namespace fs = std::filesystem;

TEST(InstallRoot, LocalAppDataTrimmedAndCreated) {
    FakePlatform fake;
    // Surrounding spaces in LOCALAPPDATA are trimmed before the path is used.
    fake.environment.variables["LOCALAPPDATA"] = "  " + (fake.dir.path() / "Local").string() + " ";
    kv::PathResult root = kv::installRoot(fake.environment);
    EXPECT_EQ(root.error, "");
    EXPECT_EQ(root.path, fake.dir.path() / "Local" / "KaveloRemote");
    EXPECT_TRUE(fs::is_directory(root.path));
}

TEST(InstallRoot, WithoutLocalAppDataItLiesBelowTheHomeFolder) {
    // Empty and space-only values both fall back to AppData/Local below the home folder.
    for (const char* value : {"", "   "}) {
        FakePlatform fake;
        fake.environment.variables["LOCALAPPDATA"] = value;
        kv::PathResult root = kv::installRoot(fake.environment);
        EXPECT_EQ(root.error, "");
        EXPECT_EQ(root.path, fake.dir.path() / "home" / "AppData" / "Local" / "KaveloRemote");
        EXPECT_TRUE(fs::is_directory(root.path));
    }
}

TEST(InstallRoot, NoHomeFolderOrUncreatableFolderIsAnError) {
    FakePlatform fake;
    fake.environment.variables.erase("LOCALAPPDATA");
    // With neither the variable nor a home folder, the home folder's error comes back as is.
    fake.environment.home = {{}, "no profile"};
    EXPECT_EQ(kv::installRoot(fake.environment).error, "no profile");

    FakePlatform blocked;
    // A plain file where the Local folder should go makes creating the root fail.
    kvtest::writeFile(blocked.dir.path() / "Local", "a file");
    EXPECT_NE(kv::installRoot(blocked.environment).error, "");
}

TEST(InstallSelf, CopiesTheRunningInstallerAndRegistersTheTasks) {
    FakePlatform fake;
    // The download's name, with its copy number, differs from the fixed name the copy gets in the
    // root.
    fs::path downloaded = fake.dir.path() / "Downloads" / "KAVELOREMOTE_Setup (2).exe";
    kvtest::writeFile(downloaded, "installer bytes");
    fake.environment.executable = {downloaded, ""};
    fs::path root = kv::installRoot(fake.environment).path;

    kv::PathResult copy = kv::installSelf(fake.platform, root);

    EXPECT_EQ(copy.error, "");
    EXPECT_EQ(copy.path, root / "KAVELOREMOTE_Setup.exe");
    EXPECT_EQ(kvtest::readFile(copy.path), "installer bytes");
    ASSERT_EQ(fake.processes.calls.size(), 2u);
    // The first process's fifth argument is the quoted copy path followed by the options it is
    // started with.
    EXPECT_EQ(fake.processes.calls[0].args[4],
              "\"" + copy.path.string() + "\" --check-update --silent --resume-role launchers");
}

// Paths that differ only in letter case count as the running copy. So the installed file is kept
// and no .previous backup appears, yet both processes still start.
TEST(InstallSelf, StartedFromItsOwnCopyInAnyCaseItCopiesNothingButRegistersTheTasks) {
    FakePlatform fake;
    fs::path root = kv::installRoot(fake.environment).path;
    kvtest::writeFile(root / "KAVELOREMOTE_Setup.exe", "installed");
    // The running path differs from the copy's only in letter case, as Windows allows.
    fake.environment.executable = {root / "kaveloremote_setup.EXE", ""};

    kv::PathResult copy = kv::installSelf(fake.platform, root);

    EXPECT_EQ(copy.error, "");
    EXPECT_EQ(kvtest::readFile(root / "KAVELOREMOTE_Setup.exe"), "installed");
    EXPECT_FALSE(fs::exists(root / "KAVELOREMOTE_Setup.exe.previous"));
    EXPECT_EQ(fake.processes.calls.size(), 2u);
}

TEST(InstallSelf, FailedCopyIsWrappedAndRegistersNothing) {
    FakePlatform fake;
    fake.environment.executable = {fake.dir.path() / "gone.exe", ""};
    fs::path root = kv::installRoot(fake.environment).path;
    kv::PathResult copy = kv::installSelf(fake.platform, root);
    // The error begins with a fixed prefix followed by the failing open step.
    EXPECT_EQ(copy.error.rfind("통합 설치관리자 저장 실패: open ", 0), 0u) << copy.error;
    EXPECT_TRUE(fake.processes.calls.empty());
}

TEST(InstallSelf, UnknownExecutablePathIsReturnedUnchanged) {
    FakePlatform fake;
    fake.environment.executable = {{}, "GetModuleFileNameW: access denied"};
    kv::PathResult copy = kv::installSelf(fake.platform, fake.root());
    EXPECT_EQ(copy.error, "GetModuleFileNameW: access denied");
}

}  // namespace

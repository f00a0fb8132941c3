// Shop PCs often have Korean user names, so the profile path carries Hangul. Every file
// operation must keep such a path intact (on Windows: never through the ANSI code page).
#include <gtest/gtest.h>

#include "core/copy_replace.h"
#include "core/entry.h"
#include "core/file_hash.h"
#include "core/install_root.h"
#include "core/update_lock.h"
#include "core/update_log.h"
#include "fakes.h"

namespace {

using kvtest::FakeOperations;
using kvtest::FakePlatform;
namespace fs = std::filesystem;

// Fixture whose profile folder name has Hangul and a space, with both LOCALAPPDATA and the temp
// folder pointed under it, so every path the code under test derives must carry that name through
// unchanged.
struct KoreanProfile : ::testing::Test {
    FakePlatform fake;
    // pathFromUtf8 turns the UTF-8 literal into a path without relying on the narrow code page, so
    // the folder really is named in Hangul on disk.
    fs::path profile = fake.dir.path() / kv::pathFromUtf8("김민수 매장");
    KoreanProfile() {
        // The variable holds UTF-8 text; the first test checks that installRoot turns it back into
        // exactly root().
        fake.environment.variables["LOCALAPPDATA"] = kv::pathToUtf8(profile / "AppData" / "Local");
        fake.environment.temp = profile / "AppData" / "Local" / "Temp";
    }
    // Expected install root: installRoot must return and create it, and the log and the installed
    // setup are looked for under it.
    fs::path root() const { return profile / "AppData" / "Local" / "KaveloRemote"; }
};

TEST_F(KoreanProfile, InstallRootLogAndLockKeepTheHangulPath) {
    kv::PathResult r = kv::installRoot(fake.environment);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.path, root());
    EXPECT_TRUE(fs::is_directory(root()));

    // The message is itself Hangul; the expected file shows it prefixed with the fake clock's time
    // and ended with CRLF.
    kv::writeUpdateLog(fake.platform, "한글 경로 기록");
    EXPECT_EQ(kvtest::readFile(root() / "auto-update.log"),
              "2024-03-05 09:07:02 한글 경로 기록\r\n");

    // The lock lands under the fixture's temp folder, so the Hangul path is exercised for the lock
    // as well.
    kv::UpdateLock lock = kv::acquireUpdateLock(fake.environment, "update-check");
    ASSERT_TRUE(lock.held()) << lock.error();
    EXPECT_TRUE(fs::exists(fake.environment.temp / "KAVELOREMOTE" / "update-check.lock"));
}

TEST_F(KoreanProfile, CopyReplaceAndFileHashKeepTheHangulPath) {
    fs::path source = profile / kv::pathFromUtf8("다운로드") / "KAVELOREMOTE_Setup.exe";
    // Setup uses the test helper so that only copyReplace and fileHash are under test.
    kvtest::writeFile(source, "abc");
    fs::path target = root() / kv::pathFromUtf8("고객") / "KAVELO-Remote.exe";
    kvtest::writeFile(target, "old");

    EXPECT_EQ(kv::copyReplace(source, target), "");
    EXPECT_EQ(kvtest::readFile(target), "abc");
    // The old target content survives next to it under the target name plus .previous; concat
    // appends to the file name without adding a separator.
    EXPECT_EQ(kvtest::readFile(fs::path(target).concat(".previous")), "old");

    // Hashed after the copy, so the pinned digest is that of the new content, not the old one kept
    // aside.
    kv::FileHash h = kv::fileHash(target);
    EXPECT_TRUE(h.present);
    EXPECT_EQ(kv::toHex(h.digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(KoreanProfile, FailedDirectInstallShowsTheLogPathAsUtf8) {
    FakeOperations ops(fake.journal);
    // Making the customer install step fail leads runInstaller to show exactly one message box,
    // whose text must contain the log path.
    ops.errors["installCustomer"] = "실패";
    kv::runInstaller({"s", "--customer"}, fake.platform, ops);
    ASSERT_EQ(fake.ui.boxes.size(), 1u);
    const std::string expectedPath = kv::pathToUtf8(root() / "auto-update.log");
    // Guards the check itself: the expected path really contains the Hangul folder name, so a
    // mangled conversion cannot match by accident.
    EXPECT_NE(expectedPath.find("김민수 매장"), std::string::npos);
    EXPECT_NE(fake.ui.boxes[0].text.find("오류 기록: " + expectedPath), std::string::npos);
}

TEST_F(KoreanProfile, InstallSelfFromAHangulFolder) {
    fs::path downloaded = profile / kv::pathFromUtf8("다운로드") / "KAVELOREMOTE_Setup.exe";
    kvtest::writeFile(downloaded, "installer");
    // The running executable is reported as the downloaded setup inside a Hangul folder.
    fake.environment.executable = {downloaded, ""};
    kv::PathResult copy = kv::installSelf(fake.platform, kv::installRoot(fake.environment).path);
    ASSERT_EQ(copy.error, "");
    EXPECT_EQ(kvtest::readFile(root() / "KAVELOREMOTE_Setup.exe"), "installer");
    // Two processes must be started; the first one's fifth argument is the task command, with the
    // installed setup path in quotes followed by the silent update-check arguments.
    ASSERT_EQ(fake.processes.calls.size(), 2u);
    EXPECT_EQ(fake.processes.calls[0].args[4],
              "\"" + kv::pathToUtf8(root() / "KAVELOREMOTE_Setup.exe") +
                  "\" --check-update --silent --resume-role launchers");
}

}  // namespace

/*
 * Tests kv::copyReplace, which puts a copy of source at target. The fixture places the target in
 * folders that do not exist yet and names the two side files the tests look for, target plus
 * .previous and plus .new. The tests check that an old target moves to .previous, replacing an
 * older one, that no .new is left on success or failure, and that a failed copy keeps the old
 * target's content.
 */
#include "core/copy_replace.h"

#include <gtest/gtest.h>

#include "fakes.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using kvtest::readFile;
using kvtest::TempDir;
using kvtest::writeFile;
namespace fs = std::filesystem;

struct CopyReplaceFixture : ::testing::Test {
    // Declared first, since members are initialized in declaration order and the paths below use
    // dir.
    TempDir dir;
    fs::path source = dir.path() / "payload" / "agent.exe";
    fs::path target = dir.path() / "root" / "Customer" / "KAVELO-Remote.exe";
    fs::path previous = fs::path(target.string() + ".previous");
    fs::path fresh = fs::path(target.string() + ".new");
};

TEST_F(CopyReplaceFixture, NewTargetIsCreatedWithItsFolderAndNoPrevious) {
    writeFile(source, "v2");
    EXPECT_EQ(kv::copyReplace(source, target), "");
    EXPECT_EQ(readFile(target), "v2");
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(CopyReplaceFixture, ExistingTargetMovesToPreviousAndOlderPreviousIsDropped) {
    writeFile(source, "v3");
    writeFile(target, "v2");
    writeFile(previous, "v1");
    EXPECT_EQ(kv::copyReplace(source, target), "");
    EXPECT_EQ(readFile(target), "v3");
    EXPECT_EQ(readFile(previous), "v2");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(CopyReplaceFixture, StaleNewFileFromAnEarlierFailureIsOverwritten) {
    writeFile(source, "v2");
    writeFile(fresh, "half-written garbage that is longer than the source");
    EXPECT_EQ(kv::copyReplace(source, target), "");
    EXPECT_EQ(readFile(target), "v2");
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(CopyReplaceFixture, LargeFileIsCopiedWhole) {
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += static_cast<char>(i * 31 % 251);
    writeFile(source, big);
    EXPECT_EQ(kv::copyReplace(source, target), "");
    EXPECT_EQ(readFile(target), big);
}

TEST_F(CopyReplaceFixture, MissingSourceFailsWithTheOpenErrorAndChangesNothingButTheFolder) {
    writeFile(target, "v1");
    kv::Error err = kv::copyReplace(source, target);
    // rfind at position 0 returns 0 only when err starts with the prefix.
    EXPECT_EQ(err.rfind("open " + source.string() + ": ", 0), 0u) << err;
    EXPECT_EQ(readFile(target), "v1");
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_FALSE(fs::exists(fresh));

    // Even a failed copy creates the target's folders, so they are made before the source is
    // opened.
    fs::path elsewhere = dir.path() / "other" / "sub" / "x.exe";
    EXPECT_NE(kv::copyReplace(source, elsewhere), "");
    EXPECT_TRUE(fs::is_directory(elsewhere.parent_path()));
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(CopyReplaceFixture, TargetThatCannotBeMovedAsideKeepsItsContentAndLeavesNoNewFile) {
    writeFile(source, "v2");
    writeFile(target, "v1");
    // A non-empty folder under the previous name can be neither deleted nor replaced by a
    // rename, so the target cannot be moved aside.
    writeFile(previous / "held", "x");
    kv::Error err = kv::copyReplace(source, target);
    EXPECT_NE(err, "");
    EXPECT_EQ(readFile(target), "v1");
    EXPECT_FALSE(fs::exists(fresh));
}

#ifdef _WIN32
TEST_F(CopyReplaceFixture, TargetHeldOpenWithoutDeleteSharingKeepsItsContentAndLeavesNoNewFile) {
    writeFile(source, "v2");
    writeFile(target, "v1");
    // The C runtime opens without FILE_SHARE_DELETE, as a running agent holds its image.
    int held = ::_wopen(target.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(held, 0);
    kv::Error err = kv::copyReplace(source, target);
    ::_close(held);
    EXPECT_NE(err, "");
    EXPECT_EQ(readFile(target), "v1");
    EXPECT_FALSE(fs::exists(fresh));
}
#endif

TEST_F(CopyReplaceFixture, TargetFolderThatCannotBeCreatedIsAnError) {
    writeFile(source, "v2");
    // A file named root stops the Customer folder from being created under it.
    writeFile(dir.path() / "root", "a file where the folder should be");
    EXPECT_NE(kv::copyReplace(source, target), "");
}

}  // namespace

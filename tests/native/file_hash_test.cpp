/*
 * Tests the SHA-256 hasher against fixed digests and against input fed in pieces. It then tests
 * fileHash on real temporary files, separating absent files, which carry no error, from entries
 * that exist but cannot be read.
 */
#include "core/file_hash.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using kvtest::TempDir;

TEST(Sha256, KnownVectors) {
    struct Case {
        std::string input;
        const char* hex;
    };
    // The cases cover empty input, one short block, a 56-byte message whose padding spills into a
    // second block, and a million bytes spanning many blocks. On failure the message prints the
    // input size.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        kv::Sha256 sha;
        sha.update(c.input.data(), c.input.size());
        EXPECT_EQ(kv::toHex(sha.finish()), c.hex) << c.input.size();
    }
}

TEST(Sha256, PiecewiseUpdatesEqualOneUpdate) {
    std::string text(1000, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i % 97);
    kv::Sha256 whole;
    whole.update(text.data(), text.size());
    kv::Sha256 pieces;
    // Pieces grow as 1, 3, 7, 15, 31, 63, 127 and 255 bytes, which brings at to 502. The last
    // piece is cut to the 498 bytes left, so the pieces end at many different offsets inside a
    // 64-byte block.
    for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 2 + 1) {
        pieces.update(text.data() + at, std::min(step, text.size() - at));
    }
    EXPECT_EQ(whole.finish(), pieces.finish());
}

TEST(FileHash, AbsentEmptyAndContent) {
    TempDir dir;
    kv::FileHash absent = kv::fileHash(dir.path() / "pos-agent.json");
    EXPECT_FALSE(absent.present);
    EXPECT_EQ(absent.error, "");
    EXPECT_EQ(absent.digest, kv::Digest{});

    // A missing parent folder also counts as absent, not as an error.
    kv::FileHash missingFolder = kv::fileHash(dir.path() / "no" / "such" / "file");
    EXPECT_FALSE(missingFolder.present);
    EXPECT_EQ(missingFolder.error, "");

    kvtest::writeFile(dir.path() / "empty", "");
    kv::FileHash empty = kv::fileHash(dir.path() / "empty");
    EXPECT_TRUE(empty.present);
    EXPECT_EQ(kv::toHex(empty.digest),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    kvtest::writeFile(dir.path() / "abc", "abc");
    kv::FileHash abc = kv::fileHash(dir.path() / "abc");
    EXPECT_TRUE(abc.present);
    EXPECT_EQ(kv::toHex(abc.digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(FileHash, UnreadableEntryIsAnErrorNotAbsent) {
    TempDir dir;
    kvtest::fs::create_directories(dir.path() / "folder");
    kv::FileHash h = kv::fileHash(dir.path() / "folder");  // opens, but reading fails
    EXPECT_FALSE(h.present);
    EXPECT_NE(h.error, "");
    EXPECT_EQ(h.digest, kv::Digest{});
}

}  // namespace

/*
 * Tests the named update lock, a file named after the lock in a folder under the temp folder that
 * holds the owner's process id. Each test gets its own temp folder from the fixture, takes locks
 * through acquireUpdateLock and checks the file on disk directly. Together they fix the rules: a
 * second taker of the same name fails with an error, distinct names are independent, release and
 * destruction delete the file, an old enough lock is taken over, and concurrent takers yield
 * exactly one winner.
 */
#include "core/update_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes.h"

namespace {

using kvtest::FakeEnvironment;
using kvtest::TempDir;
namespace fs = std::filesystem;

// Each test gets a fresh, empty temp folder, so lock files never leak from one test into another.
struct LockFixture : ::testing::Test {
    TempDir dir;
    FakeEnvironment env;
    LockFixture() { env.temp = dir.path() / "Temp"; }
    // Builds the expected lock path independently of the code under test, so a wrong folder or
    // extension shows up as a failure.
    fs::path file(const std::string& name) { return dir.path() / "Temp" / "KAVELOREMOTE" / name; }
    void leaveLockAged(const std::string& name, std::chrono::minutes age) {
        // Writes a lock as another process would, with a pid different from the fake's, then
        // backdates its modification time to give the lock an age.
        kvtest::writeFile(file(name + ".lock"), "999");
        fs::last_write_time(file(name + ".lock"), fs::file_time_type::clock::now() - age);
    }
};

TEST_F(LockFixture, TakenLockHoldsThePidAndBlocksUntilReleased) {
    kv::UpdateLock lock = kv::acquireUpdateLock(env, "update-check");
    ASSERT_TRUE(lock.held()) << lock.error();
    // The file holds the current process id as reported by the fake environment.
    EXPECT_EQ(kvtest::readFile(file("update-check.lock")), "4242");

    kv::UpdateLock second = kv::acquireUpdateLock(env, "update-check");
    EXPECT_FALSE(second.held());
    // A refused acquire is not silent: it carries an error message.
    EXPECT_FALSE(second.error().empty());

    lock.release();
    EXPECT_FALSE(fs::exists(file("update-check.lock")));
    EXPECT_TRUE(kv::acquireUpdateLock(env, "update-check").held());
}

TEST_F(LockFixture, DifferentNamesDoNotBlockEachOther) {
    kv::UpdateLock a = kv::acquireUpdateLock(env, "direct-install-pos");
    kv::UpdateLock b = kv::acquireUpdateLock(env, "direct-install-autoconnect");
    EXPECT_TRUE(a.held());
    EXPECT_TRUE(b.held());
}

TEST_F(LockFixture, ALockOfNineMinutesBlocksAndOneOfElevenIsTakenOver) {
    leaveLockAged("update-check", std::chrono::minutes(9));
    // Nine minutes old still counts as held: acquire fails and leaves the other owner's content
    // alone.
    EXPECT_FALSE(kv::acquireUpdateLock(env, "update-check").held());
    EXPECT_EQ(kvtest::readFile(file("update-check.lock")), "999");

    // Eleven minutes old is taken over, so the age limit lies between nine and eleven minutes; the
    // file is rewritten with the fake's own pid.
    leaveLockAged("update-check", std::chrono::minutes(11));
    kv::UpdateLock lock = kv::acquireUpdateLock(env, "update-check");
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(kvtest::readFile(file("update-check.lock")), "4242");
}

TEST_F(LockFixture, ReleasingAVanishedLockIsSilent) {
    kv::UpdateLock lock = kv::acquireUpdateLock(env, "upgrade-installed");
    ASSERT_TRUE(lock.held());
    // Deleting the file behind the lock's back must not make release fail, even when release is
    // called twice.
    fs::remove(file("upgrade-installed.lock"));
    lock.release();
    lock.release();
    EXPECT_FALSE(fs::exists(file("upgrade-installed.lock")));
}

// Leaving the scope runs the destructor, which must delete the file just as release does.
TEST_F(LockFixture, DestroyingTheLockReleasesIt) {
    { kv::UpdateLock lock = kv::acquireUpdateLock(env, "customer-portal-launch"); }
    EXPECT_FALSE(fs::exists(file("customer-portal-launch.lock")));
}

TEST_F(LockFixture, FolderThatCannotBeCreatedIsAnError) {
    // A regular file where the lock folder belongs makes creating the folder fail.
    kvtest::writeFile(dir.path() / "Temp" / "KAVELOREMOTE", "a file in the way");
    kv::UpdateLock lock = kv::acquireUpdateLock(env, "update-check");
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.error().empty());
}

// Eight threads count in, then spin until go, so their acquires start as close together as
// possible; twenty rounds make a lucky pass unlikely.
TEST_F(LockFixture, OfManySimultaneousTakersExactlyOneWins) {
    constexpr int kTakers = 8;
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // Each thread writes only its own slot, so the vector needs no guard; all locks live until
        // the round ends, so the winner still holds the file while the others try, and its release
        // clears the way for the next round.
        std::vector<kv::UpdateLock> locks(kTakers);
        std::vector<std::thread> threads;
        for (int i = 0; i < kTakers; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                // Only one of the concurrent calls may report held; a check-then-create race would
                // let two win and fail the count below.
                locks[i] = kv::acquireUpdateLock(env, "update-check");
            });
        }
        while (ready.load() < kTakers)
            std::this_thread::yield();
        // Set only after every thread has counted itself ready.
        go = true;
        for (auto& t : threads)
            t.join();
        int winners = 0;
        for (const auto& l : locks)
            winners += l.held() ? 1 : 0;
        ASSERT_EQ(winners, 1) << "round " << round;
    }
}

}  // namespace

/*
 * Tests where system tools are found, how killImage and hiddenCommand start them through
 * FakeProcesses, and how runFailure turns a run result into an error text.
 */
#include "core/system_tools.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using kvtest::FakePlatform;

TEST(SystemToolPath, EveryToolLivesInTheSystemDirectory) {
    kvtest::FakeEnvironment env;
    env.system = "/C/Windows/System32";
    EXPECT_EQ(kv::systemToolPath(env, kv::SystemTool::Reg), env.system / "reg.exe");
    EXPECT_EQ(kv::systemToolPath(env, kv::SystemTool::Schtasks), env.system / "schtasks.exe");
    EXPECT_EQ(kv::systemToolPath(env, kv::SystemTool::Taskkill), env.system / "taskkill.exe");
    EXPECT_EQ(kv::systemToolPath(env, kv::SystemTool::Ie4uinit), env.system / "ie4uinit.exe");
    EXPECT_EQ(kv::systemToolPath(env, kv::SystemTool::PowerShell),
              env.system / "WindowsPowerShell" / "v1.0" / "powershell.exe");
}

TEST(KillImage, RunsTaskkillHiddenAndIgnoresItsFailure) {
    FakePlatform fake;
    // The scripted failure shows that killImage ignores taskkill's exit status; the image name is
    // trimmed before it is passed.
    fake.processes.results = {kv::RunResult{"", 128, "ERROR: process not found"}};
    kv::killImage(fake.platform, " KAVELO-Remote.exe ");
    ASSERT_EQ(fake.processes.calls.size(), 1u);
    EXPECT_TRUE(fake.processes.calls[0].hidden);
    EXPECT_EQ(fake.processes.calls[0].program, fake.environment.system / "taskkill.exe");
    EXPECT_EQ(fake.processes.calls[0].args,
              (std::vector<std::string>{"/IM", "KAVELO-Remote.exe", "/F"}));
}

TEST(KillImage, BlankNameStartsNoProcess) {
    FakePlatform fake;
    kv::killImage(fake.platform, "");
    kv::killImage(fake.platform, " \t ");
    EXPECT_TRUE(fake.processes.calls.empty());
}

TEST(HiddenCommand, UnknownSystemDirectoryStartsNothing) {
    FakePlatform fake;
    // A cleared system folder stops the call before any process starts, with a fixed start error.
    fake.environment.system.clear();
    kv::RunResult result = kv::hiddenCommand(fake.platform, kv::SystemTool::Reg, {"query", "HKCU"});
    EXPECT_TRUE(fake.processes.calls.empty());
    EXPECT_EQ(result.startError, "Windows 시스템 폴더를 찾지 못했습니다.");
}

// Success gives an empty error. Otherwise the start error or exit status comes first, then ': '
// and the trimmed output. Only the last 1200 bytes of the output are kept, as the 5000-byte case
// shows.
TEST(RunFailure, StartErrorOrNonZeroExitWithTheOutputTail) {
    EXPECT_EQ(kv::runFailure({"", 0, "all fine"}), "");
    EXPECT_EQ(kv::runFailure({"", 1, "  ERROR: denied\r\n"}), "exit status 1: ERROR: denied");
    EXPECT_EQ(kv::runFailure({"", 3221225477u, ""}), "exit status 3221225477: ");
    EXPECT_EQ(kv::runFailure({"cannot start", 0, ""}), "cannot start: ");
    std::string longOutput(5000, 'e');
    EXPECT_EQ(kv::runFailure({"", 2, longOutput}), "exit status 2: " + std::string(1200, 'e'));
}

}  // namespace

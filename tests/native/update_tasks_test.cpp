/*
 * Tests registerUpdateTasks, which runs schtasks twice through the fake platform to create one
 * task every four hours and one at logon, both running the given setup with the silent
 * update-check arguments. Results queued on the fake process runner decide each call's outcome,
 * and the log file records each failure.
 */
#include "core/update_tasks.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using kvtest::FakePlatform;
using Strings = std::vector<std::string>;

// An install path with spaces, to check quoting in the task command.
const std::string kSetup = R"(C:\Users\Kim Min\AppData\Local\KaveloRemote\KAVELOREMOTE_Setup.exe)";
const std::string kTaskCommand =
    "\"" + kSetup + "\" --check-update --silent --resume-role launchers";

TEST(RegisterUpdateTasks, CreatesBothTasksWithSchtasksFromTheSystemDirectory) {
    FakePlatform fake;
    EXPECT_EQ(kv::registerUpdateTasks(fake.platform, kSetup), "");

    ASSERT_EQ(fake.processes.calls.size(), 2u);
    for (const auto& call : fake.processes.calls) {
        // Both runs are hidden, and the program is the full schtasks path in the system directory.
        EXPECT_TRUE(call.hidden);
        EXPECT_EQ(call.program, fake.environment.system / "schtasks.exe");
    }
    // The path with blanks stays inside one argument, enclosed in quotes within the command.
    EXPECT_EQ(fake.processes.calls[0].args,
              (Strings{"/Create", "/TN", "KAVELOREMOTE 자동 업데이트", "/TR", kTaskCommand, "/SC",
                       "HOURLY", "/MO", "4", "/F"}));
    EXPECT_EQ(fake.processes.calls[1].args,
              (Strings{"/Create", "/TN", "KAVELOREMOTE 로그인 업데이트", "/TR", kTaskCommand, "/SC",
                       "ONLOGON", "/F"}));
    // A full success writes nothing to the log.
    EXPECT_FALSE(kvtest::fs::exists(fake.logFile()));
}

TEST(RegisterUpdateTasks, OneRefusedTaskGivesOneLogLineAndIsReturned) {
    FakePlatform fake;
    // The second call exits with status 1; its error becomes the exit status plus the output with
    // surrounding line breaks trimmed.
    fake.processes.results = {kv::RunResult{"", 0, "SUCCESS"},
                              kv::RunResult{"", 1, "\r\nERROR: Access is denied.\r\n"}};

    kv::Error err = kv::registerUpdateTasks(fake.platform, kSetup);

    EXPECT_EQ(err, "exit status 1: ERROR: Access is denied.");
    // A failure does not stop the sequence: both tasks are still attempted.
    EXPECT_EQ(fake.processes.calls.size(), 2u);
    EXPECT_EQ(
        fake.log(),
        "2024-03-05 09:07:02 예약 업데이트 등록 보류: exit status 1: ERROR: Access is denied.\r\n");
}

TEST(RegisterUpdateTasks, BothRefusedLogTwiceAndReturnTheLast) {
    FakePlatform fake;
    // The first result has an error text and no output, and its log line shows that text followed
    // by a colon; only the last failure is returned.
    fake.processes.results = {kv::RunResult{"CreateProcessW: file not found", 0, ""},
                              kv::RunResult{"", 1, "ERROR: Invalid syntax."}};

    kv::Error err = kv::registerUpdateTasks(fake.platform, kSetup);

    EXPECT_EQ(err, "exit status 1: ERROR: Invalid syntax.");
    EXPECT_EQ(
        fake.log(),
        "2024-03-05 09:07:02 예약 업데이트 등록 보류: CreateProcessW: file not found:\r\n"
        "2024-03-05 09:07:02 예약 업데이트 등록 보류: exit status 1: ERROR: Invalid syntax.\r\n");
}

TEST(RegisterUpdateTasks, BlankPathCreatesNothing) {
    // Both the empty path and one of only whitespace count as no path: no process, no log, no
    // error.
    for (const char* path : {"", "  \t"}) {
        FakePlatform fake;
        EXPECT_EQ(kv::registerUpdateTasks(fake.platform, path), "");
        EXPECT_TRUE(fake.processes.calls.empty());
        EXPECT_FALSE(kvtest::fs::exists(fake.logFile()));
    }
}

TEST(RegisterUpdateTasks, RunningTwiceReplacesTheSameTwoTasks) {
    FakePlatform fake;
    kv::registerUpdateTasks(fake.platform, kSetup);
    kv::registerUpdateTasks(fake.platform, kSetup);
    ASSERT_EQ(fake.processes.calls.size(), 4u);
    for (const auto& call : fake.processes.calls)
        EXPECT_EQ(call.args.back(), "/F");
    EXPECT_EQ(fake.processes.calls[0].args, fake.processes.calls[2].args);
    EXPECT_EQ(fake.processes.calls[1].args, fake.processes.calls[3].args);
}

}  // namespace

/*
 * Tests kv::runInstaller against FakePlatform and FakeOperations, which record each call as a line
 * in a shared journal, along with fake boxes, log file and lock folder. The parameterized suite
 * fixes which single mode runs for each mix of arguments, executable name and update-check result,
 * and the exit code; the tests after it cover failure handling: what is logged, which box appears
 * with which icon, whether the caller is resumed, and whether locks are released or left alone.
 */
#include "core/entry.h"

#include <gtest/gtest.h>

#include "core/launch_deferred.h"
#include "fakes.h"

namespace {

using kvtest::FakeOperations;
using kvtest::FakePlatform;
using Events = std::vector<std::string>;

// Journal lines for the progress window: its title, the text while working and the text when done,
// joined by |. Each direct install, the portal and the upgrade open one before their operation.
const char* const kDirectCustomer =
    "progress:KAVELO 원격 설치|고객용 원격지원 프로그램을 설치하고 있습니다...|설치가 "
    "완료되었습니다.";
const char* const kDirectStaff =
    "progress:KAVELO 원격 설치|상담원 전용 프로그램을 설치하고 있습니다...|설치가 완료되었습니다.";
const char* const kDirectAutoConnect =
    "progress:KAVELO 원격 설치|가맹점 자동연결 프로그램을 설치하고 있습니다...|설치가 "
    "완료되었습니다.";
const char* const kPortal =
    "progress:KAVELO 원격 접속|원격 접속 페이지를 열고 있습니다...|접속 페이지를 열었습니다.";
const char* const kUpgrade =
    "progress:KAVELO 원격 업데이트|최신 버전으로 업데이트하고 있습니다...|업데이트가 "
    "완료되었습니다.";

// One dispatch scenario and its expected journal and exit code.
struct DispatchCase {
    const char* name;
    std::vector<std::string> args;
    std::string executable;  // empty: the path cannot be determined
    // What the fake update check returns; the cases treat a nonzero result with an empty error as
    // an update that was handed over.
    int checkResult;
    std::string checkError;
    Events expected;
    int exitCode;
};

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

// Order the cases pin down: --open-customer-portal anywhere, then --check-update anywhere in any
// case, then --upgrade-installed, then an exact role flag at position 1, then a role from the
// executable name, then the default. The staff copy and the default run the update check first and
// stop if an update was handed over; only --check-update returns the check's result, 10 here, as
// the exit code. --resume-role and the trimmed --resume-code go to the check and the upgrade;
// --pos installs the same program as --autoconnect.
TEST_P(Dispatch, RunsExactlyTheFirstModeThatApplies) {
    const DispatchCase& c = GetParam();
    FakePlatform fake;
    // An empty executable makes the fake report an error instead of a path, as when the module
    // path cannot be read.
    if (c.executable.empty()) {
        fake.environment.executable = {{}, "no module path"};
    } else {
        fake.environment.executable = {c.executable, ""};
    }
    FakeOperations ops(fake.journal);
    ops.check = {c.checkResult, c.checkError};

    int code = kv::runInstaller(c.args, fake.platform, ops);

    // The journal must match in full, so an extra or missing operation fails the case, not only a
    // wrong first one.
    EXPECT_EQ(fake.journal.events, c.expected);
    EXPECT_EQ(code, c.exitCode);
    // No path may leave launchDeferred raised once runInstaller returns.
    EXPECT_FALSE(kv::launchDeferred.load());
}

// A setup file name with no role in it, so these cases reach the default modes unless a flag
// decides.
const std::string kSetup = "C:\\Users\\u\\Downloads\\KAVELOREMOTE_Setup.exe";

// Each case's name field becomes the test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Entry, Dispatch,
    ::testing::Values(
        DispatchCase{"PortalBeatsEverything",
                     {"s", "--check-update", "--open-customer-portal", "--upgrade-installed"},
                     kSetup,
                     0,
                     "",
                     {kPortal, "launchCustomerPortal"},
                     0},
        DispatchCase{"CheckUpdateInCapitalsAnywhere",
                     {"s", "--customer", "--resume-role", "customer", "--CHECK-UPDATE",
                      "--resume-code", " 123456 ", "--upgrade-installed"},
                     kSetup,
                     0,
                     "",
                     {"checkAndLaunchUpdate(customer,123456)"},
                     0},
        DispatchCase{"CheckUpdateHandsOver",
                     {"s", "--check-update", "--silent"},
                     kSetup,
                     10,
                     "",
                     {"checkAndLaunchUpdate(,)"},
                     10},
        DispatchCase{
            "UpgradeBeatsRoleFlags",
            {"s", "--customer", "--upgrade-installed", "--resume-role", "launchers"},
            kSetup,
            0,
            "",
            {kUpgrade, "upgradeInstalledPrograms(launchers,)", "resumeInstalledRole(launchers,)"},
            0},
        DispatchCase{
            "CustomerFlag",
            {"s", "--customer"},
            kSetup,
            0,
            "",
            {kDirectCustomer, "installCustomer+deferred", "resumeInstalledRole(customer,)"},
            0},
        DispatchCase{"StaffFlag",
                     {"s", "--staff"},
                     kSetup,
                     0,
                     "",
                     {kDirectStaff, "installStaff+deferred", "resumeInstalledRole(staff,)"},
                     0},
        DispatchCase{"AutoConnectFlag",
                     {"s", "--autoconnect"},
                     kSetup,
                     0,
                     "",
                     {kDirectAutoConnect, "installAutoConnect+deferred",
                      "resumeInstalledRole(autoconnect,)"},
                     0},
        DispatchCase{"PosFlag",
                     {"s", "--pos"},
                     kSetup,
                     0,
                     "",
                     {kDirectAutoConnect, "installAutoConnect+deferred",
                      "resumeInstalledRole(autoconnect,)"},
                     0},
        DispatchCase{"RoleFlagBeatsFileName",
                     {"s", "--staff"},
                     "C:\\x\\customer.exe",
                     0,
                     "",
                     {kDirectStaff, "installStaff+deferred", "resumeInstalledRole(staff,)"},
                     0},
        DispatchCase{"CapitalRoleFlagFallsToFileName",
                     {"s", "--CUSTOMER"},
                     "C:\\x\\Setup-Operator.exe",
                     0,
                     "",
                     {kDirectStaff, "installStaff+deferred", "resumeInstalledRole(staff,)"},
                     0},
        DispatchCase{
            "CustomerFileNameAnyCase",
            {"C:\\x\\KAVELO-CUSTOMER-Setup.exe"},
            "C:\\x\\KAVELO-CUSTOMER-Setup.exe",
            0,
            "",
            {kDirectCustomer, "installCustomer+deferred", "resumeInstalledRole(customer,)"},
            0},
        DispatchCase{"SecondArgumentRoleIsIgnored",
                     {"s", "--silent", "--customer"},
                     kSetup,
                     0,
                     "",
                     {"checkAndLaunchUpdate(unified,)", "chooser"},
                     0},
        DispatchCase{"StaffCopyOpensTheStaffWindow",
                     {"s"},
                     "C:\\x\\KAVELOREMOTE-STAFF.EXE",
                     0,
                     "",
                     {"checkAndLaunchUpdate(staff,)", "launchStaffApp"},
                     0},
        DispatchCase{"StaffCopyHandsOver",
                     {"s", "--launch-staff"},
                     kSetup,
                     10,
                     "",
                     {"checkAndLaunchUpdate(staff,)"},
                     0},
        DispatchCase{"StaffCopyIgnoresAFailedCheck",
                     {"s", "--launch-staff"},
                     kSetup,
                     10,
                     "offline",
                     {"checkAndLaunchUpdate(staff,)", "launchStaffApp"},
                     0},
        DispatchCase{"NoArgumentsHandsOverSilently",
                     {"s"},
                     kSetup,
                     10,
                     "",
                     {"checkAndLaunchUpdate(unified,)"},
                     0},
        DispatchCase{"NoArgumentsOpensTheChooser",
                     {"s"},
                     kSetup,
                     0,
                     "",
                     {"checkAndLaunchUpdate(unified,)", "chooser"},
                     0},
        DispatchCase{"FailedCheckStillOpensTheChooser",
                     {"s"},
                     kSetup,
                     10,
                     "offline",
                     {"checkAndLaunchUpdate(unified,)", "chooser"},
                     0},
        DispatchCase{"UnknownExecutablePath",
                     {"s"},
                     "",
                     0,
                     "",
                     {"checkAndLaunchUpdate(unified,)", "chooser"},
                     0},
        DispatchCase{"EmptyArgumentList",
                     {},
                     kSetup,
                     0,
                     "",
                     {"checkAndLaunchUpdate(unified,)", "chooser"},
                     0}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return info.param.name; });

// The check fails with result 0 and an error: the run ends with 2 and logs one line stamped with
// the fake clock's time; the Information box appears only without --silent, which matches in any
// case. Each variant uses fresh fakes.
TEST(EntryUpdateCheck, FailureIsLoggedShownUnlessSilentAndEndsWith2) {
    for (bool silent : {false, true}) {
        FakePlatform fake;
        FakeOperations ops(fake.journal);
        ops.check = {0, "매니페스트를 읽지 못했습니다"};
        std::vector<std::string> args = {"s", "--check-update"};
        if (silent)
            args.push_back("--SILENT");

        EXPECT_EQ(kv::runInstaller(args, fake.platform, ops), 2);
        EXPECT_EQ(fake.log(),
                  "2024-03-05 09:07:02 업데이트 확인 실패: 매니페스트를 읽지 못했습니다\r\n");
        if (silent) {
            EXPECT_TRUE(fake.ui.boxes.empty());
        } else {
            ASSERT_EQ(fake.ui.boxes.size(), 1u);
            EXPECT_EQ(
                fake.ui.boxes[0].text,
                "자동 업데이트를 확인하지 못했습니다. 기존 프로그램을 계속 사용합니다.\r\n\r\n"
                "매니페스트를 읽지 못했습니다");
            EXPECT_EQ(fake.ui.boxes[0].icon, kv::MessageIcon::Information);
        }
    }
}

// An upgrade failure ends with 2, shows an Error box even under --silent, and then resumes the
// caller with the same role and code; the resume's own error is ignored.
TEST(EntryUpgrade, FailureIsLoggedShownThenTheCallerIsResumedAndEndsWith2) {
    FakePlatform fake;
    FakeOperations ops(fake.journal);
    ops.errors["upgradeInstalledPrograms"] = "다른 KAVELOREMOTE 업데이트가 진행 중입니다.";
    ops.errors["resumeInstalledRole"] = "ignored";

    int code = kv::runInstaller({"s", "--upgrade-installed", "--silent", "--resume-role",
                                 "customer", "--resume-code", "654321"},
                                fake.platform, ops);

    EXPECT_EQ(code, 2);
    // The journal order shows the box comes before the resume.
    EXPECT_EQ(fake.journal.events, (Events{kUpgrade, "upgradeInstalledPrograms(customer,654321)",
                                           "box", "resumeInstalledRole(customer,654321)"}));
    ASSERT_EQ(fake.ui.boxes.size(), 1u);  // shown although --silent is present
    EXPECT_EQ(fake.ui.boxes[0].text,
              "자동 업데이트를 완료하지 못했습니다.\r\n기존 프로그램으로 다시 실행합니다.\r\n\r\n"
              "다른 KAVELOREMOTE 업데이트가 진행 중입니다.");
    EXPECT_EQ(fake.ui.boxes[0].icon, kv::MessageIcon::Error);
    EXPECT_EQ(
        fake.log(),
        "2024-03-05 09:07:02 자동 업데이트 실패: 다른 KAVELOREMOTE 업데이트가 진행 중입니다.\r\n");
}

// A successful upgrade returns 0 even when the resume fails, with no box and no log file.
TEST(EntryUpgrade, FailedResumeAfterSuccessIsNotReported) {
    FakePlatform fake;
    FakeOperations ops(fake.journal);
    ops.errors["resumeInstalledRole"] = "no program";
    EXPECT_EQ(kv::runInstaller({"s", "--upgrade-installed"}, fake.platform, ops), 0);
    EXPECT_TRUE(fake.ui.boxes.empty());
    EXPECT_FALSE(kvtest::fs::exists(fake.logFile()));
}

// For each direct-install flag, a failed install still exits 0; the log line and Error box use the
// flag's label, the box ends with the log file's path, no resume follows, and the lock folder is
// empty again.
TEST(EntryDirect, FailedInstallIsLoggedAndShownWithTheLogPathAndEndsWith0) {
    struct Case {
        const char* flag;
        const char* operation;
        const char* label;
    };
    // --pos uses the auto-connect install and its label.
    const Case cases[] = {{"--customer", "installCustomer", "KAVELO 원격"},
                          {"--staff", "installStaff", "상담원용"},
                          {"--pos", "installAutoConnect", "자동연결"}};
    for (const Case& c : cases) {
        FakePlatform fake;
        FakeOperations ops(fake.journal);
        // The error text passes unchanged into both the log and the box.
        ops.errors[c.operation] = "csc.exe 컴파일 실패: exit status 1";

        EXPECT_EQ(kv::runInstaller({"s", c.flag}, fake.platform, ops), 0);

        const std::string label = c.label;
        EXPECT_EQ(fake.log(), "2024-03-05 09:07:02 " + label +
                                  " 설치 실패: csc.exe 컴파일 실패: exit status 1\r\n");
        ASSERT_EQ(fake.ui.boxes.size(), 1u);
        EXPECT_EQ(fake.ui.boxes[0].text,
                  label + " 설치를 완료하지 못했습니다.\r\n\r\ncsc.exe 컴파일 실패: exit status 1" +
                      "\r\n\r\n오류 기록: " + fake.logFile().string());
        EXPECT_EQ(fake.ui.boxes[0].icon, kv::MessageIcon::Error);
        // rfind at 0 checks each event's prefix, so a resume with any arguments is caught.
        for (const auto& e : fake.journal.events) {
            EXPECT_EQ(e.rfind("resumeInstalledRole", 0), std::string::npos)
                << "no resume on failure";
        }
        // The lock is released after the failure.
        EXPECT_TRUE(kvtest::fs::is_empty(fake.environment.temp / "KAVELOREMOTE"));
    }
}

// An error from opening the progress window is handled like an install error: logged with the
// customer label, shown in the box, exit 0.
TEST(EntryDirect, ProgressWindowFailureCountsAsAFailedInstall) {
    FakePlatform fake;
    FakeOperations ops(fake.journal);
    fake.ui.progressWindowError = "상태 창을 만들지 못했습니다: access denied";
    EXPECT_EQ(kv::runInstaller({"s", "--customer"}, fake.platform, ops), 0);
    ASSERT_EQ(fake.ui.boxes.size(), 1u);
    EXPECT_NE(fake.ui.boxes[0].text.find("상태 창을 만들지 못했습니다: access denied"),
              std::string::npos);
    EXPECT_NE(fake.log().find("KAVELO 원격 설치 실패: 상태 창을 만들지 못했습니다"),
              std::string::npos);
}

// With no LOCALAPPDATA variable and no home folder there is no install root, so the box names the
// log path by a fixed text with the variable unexpanded.
TEST(EntryDirect, LogPathFallsBackToTheFixedTextWithoutAnInstallRoot) {
    FakePlatform fake;
    fake.environment.variables.erase("LOCALAPPDATA");
    // The home folder lookup fails as well, leaving no other root.
    fake.environment.home = {{}, "no home"};
    FakeOperations ops(fake.journal);
    ops.errors["installStaff"] = "boom";
    EXPECT_EQ(kv::runInstaller({"s", "--staff"}, fake.platform, ops), 0);
    ASSERT_EQ(fake.ui.boxes.size(), 1u);
    EXPECT_EQ(fake.ui.boxes[0].text,
              "상담원용 설치를 완료하지 못했습니다.\r\n\r\nboom\r\n\r\n오류 기록: "
              "%LOCALAPPDATA%\\KaveloRemote\\auto-update.log");
}

TEST(EntryDirect, HeldLockShowsTheInformationBoxAndPosAndAutoConnectDoNotBlockEachOther) {
    FakePlatform fake;
    FakeOperations ops(fake.journal);
    // Writing the lock file here makes it look held by another running install.
    kvtest::writeFile(fake.environment.temp / "KAVELOREMOTE" / "direct-install-autoconnect.lock",
                      "1");

    // The held auto-connect lock stops --autoconnect: only the Information box appears and no
    // operation runs.
    EXPECT_EQ(kv::runInstaller({"s", "--autoconnect"}, fake.platform, ops), 0);
    ASSERT_EQ(fake.ui.boxes.size(), 1u);
    EXPECT_EQ(
        fake.ui.boxes[0].text,
        "KAVELO 원격 설치가 이미 실행 중입니다.\r\n기존 설치 창에서 완료될 때까지 기다려 주세요.");
    EXPECT_EQ(fake.ui.boxes[0].icon, kv::MessageIcon::Information);
    EXPECT_EQ(fake.journal.events, Events{"box"});

    // Journal cleared; the same fakes and ops serve the second run.
    fake.journal.events.clear();
    // --pos installs the same program yet runs normally, so it checks a different lock, and the
    // other lock file is left in place.
    EXPECT_EQ(kv::runInstaller({"s", "--pos"}, fake.platform, ops), 0);
    EXPECT_EQ(fake.journal.events, (Events{kDirectAutoConnect, "installAutoConnect+deferred",
                                           "resumeInstalledRole(autoconnect,)"}));
    // The held lock is someone else's: it stays.
    EXPECT_TRUE(kvtest::fs::exists(fake.environment.temp / "KAVELOREMOTE" /
                                   "direct-install-autoconnect.lock"));
}

// A staff-window failure shows an Error box, exits 0 and writes no log.
TEST(EntryStaffWindow, FailureShowsTheErrorBox) {
    FakePlatform fake;
    FakeOperations ops(fake.journal);
    ops.errors["launchStaffApp"] = "브라우저를 찾지 못했습니다.";
    EXPECT_EQ(kv::runInstaller({"s", "--launch-staff"}, fake.platform, ops), 0);
    ASSERT_EQ(fake.ui.boxes.size(), 1u);
    EXPECT_EQ(fake.ui.boxes[0].text,
              "상담원 전용 창을 열지 못했습니다.\r\n\r\n브라우저를 찾지 못했습니다.");
    EXPECT_EQ(fake.ui.boxes[0].icon, kv::MessageIcon::Error);
    EXPECT_FALSE(kvtest::fs::exists(fake.logFile()));
}

// A portal failure shows an Error box without logging; a held portal lock shows the Information
// box and nothing else runs.
TEST(EntryPortal, FailureAndHeldLock) {
    FakePlatform fake;
    FakeOperations ops(fake.journal);
    ops.errors["launchCustomerPortal"] = "no browser";
    EXPECT_EQ(kv::runInstaller({"s", "--open-customer-portal"}, fake.platform, ops), 0);
    ASSERT_EQ(fake.ui.boxes.size(), 1u);
    EXPECT_EQ(fake.ui.boxes[0].text,
              "KAVELO 원격 접속 페이지를 열지 못했습니다.\r\n\r\nno browser");
    EXPECT_EQ(fake.ui.boxes[0].icon, kv::MessageIcon::Error);
    EXPECT_FALSE(kvtest::fs::exists(fake.logFile()));  // the portal does not log

    kvtest::writeFile(fake.environment.temp / "KAVELOREMOTE" / "customer-portal-launch.lock", "1");
    // Both journal and boxes are cleared so the second run's checks see only its own events.
    fake.journal.events.clear();
    fake.ui.boxes.clear();
    EXPECT_EQ(kv::runInstaller({"s", "--open-customer-portal"}, fake.platform, ops), 0);
    EXPECT_EQ(fake.journal.events, Events{"box"});
    EXPECT_EQ(fake.ui.boxes[0].text,
              "KAVELO 원격 접속 페이지를 이미 열고 있습니다.\r\n잠시만 기다려 주세요.");
    EXPECT_EQ(fake.ui.boxes[0].icon, kv::MessageIcon::Information);
}

// An error made only of blanks and line breaks counts as success: no box, no log, and the resume
// still runs last.
TEST(EntryDirect, BlankOperationErrorCountsAsSuccess) {
    FakePlatform fake;
    FakeOperations ops(fake.journal);
    ops.errors["installCustomer"] = " \r\n";
    EXPECT_EQ(kv::runInstaller({"s", "--customer"}, fake.platform, ops), 0);
    EXPECT_TRUE(fake.ui.boxes.empty());
    EXPECT_EQ(fake.journal.events.back(), "resumeInstalledRole(customer,)");
    EXPECT_FALSE(kvtest::fs::exists(fake.logFile()));
}

// An operation missing from this build reports its own name in the message.
TEST(EntryBinding, AnUnboundOperationSaysItIsNotInThisBuild) {
    EXPECT_EQ(kv::notInBuild("installCustomer"),
              "이 빌드에는 포함되지 않은 기능입니다: installCustomer");
}

}  // namespace

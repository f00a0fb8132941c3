/*
 * Implements the installer's run modes on top of Operations and the platform's UI. The portal and
 * direct-install modes take a named update lock; when it is not held, they only show a notice. The
 * work runs inside the UI's progress operation, and failures are written to the update log and
 * shown in a message box. After a successful direct install, and after any upgrade, the role's
 * program is started through resumeInstalledRole.
 */
#include "core/modes.h"

#include "core/install_root.h"
#include "core/launch_deferred.h"
#include "core/progress.h"
#include "core/update_lock.h"
#include "core/update_log.h"

namespace kv {
namespace {

// Each row describes one direct-install flag: its progress text, the label used in failure
// messages, the role passed to resumeInstalledRole, and the install operation as a member pointer.
struct DirectRole {
    const char* flag;
    const char* firstStatus;
    const char* label;
    const char* resumeRole;
    Error (Operations::*install)();
};

// "--pos" repeats the contents of the "--autoconnect" row, so both flags install and resume the
// autoconnect role.
const DirectRole kDirectRoles[] = {
    {"--customer", "고객용 원격지원 프로그램을 설치하고 있습니다...", "KAVELO 원격", "customer",
     &Operations::installCustomer},
    {"--staff", "상담원 전용 프로그램을 설치하고 있습니다...", "상담원용", "staff",
     &Operations::installStaff},
    {"--autoconnect", "가맹점 자동연결 프로그램을 설치하고 있습니다...", "자동연결", "autoconnect",
     &Operations::installAutoConnect},
    {"--pos", "가맹점 자동연결 프로그램을 설치하고 있습니다...", "자동연결", "autoconnect",
     &Operations::installAutoConnect},
};

// installRoot creates the folder as a side effect. When it fails, the message shows the unexpanded
// default path instead.
std::string updateLogPathText(Environment& env) {
    PathResult root = installRoot(env);
    if (failed(root.error))
        return "%LOCALAPPDATA%\\KaveloRemote\\auto-update.log";
    return pathToUtf8(root.path / layout::kUpdateLog);
}

void launchStaff(Platform& platform, Operations& ops) {
    // The staff role is checked for updates first. Result 10 means a newer installer was started,
    // so this one opens nothing.
    UpdateCheck check = ops.checkAndLaunchUpdate("staff", "");
    if (!failed(check.error) && check.result == kExitHandedOver)
        return;
    Error err = ops.launchStaffApp();
    if (failed(err)) {
        platform.ui.messageBox("상담원 전용 창을 열지 못했습니다.\r\n\r\n" + err,
                               MessageIcon::Error);
    }
}

}  // namespace

int portalMode(Platform& platform, Operations& ops) {
    UpdateLock lock = acquireUpdateLock(platform.environment, "customer-portal-launch");
    // When the lock is not held, the mode returns 0 with a notice instead of opening the page.
    if (!lock.held()) {
        platform.ui.messageBox(
            "KAVELO 원격 접속 페이지를 이미 열고 있습니다.\r\n잠시만 기다려 주세요.",
            MessageIcon::Information);
        return kExitOk;
    }
    Error err = progressResult(platform.ui.runProgressOperation(
        "KAVELO 원격 접속", "원격 접속 페이지를 열고 있습니다...", "접속 페이지를 열었습니다.",
        [&ops] { return ops.launchCustomerPortal(); }));
    if (failed(err)) {
        platform.ui.messageBox("KAVELO 원격 접속 페이지를 열지 못했습니다.\r\n\r\n" + err,
                               MessageIcon::Error);
    }
    return kExitOk;
}

// Returns check.result (0 or 10) when the check succeeds. On failure it logs, shows a message box
// unless --silent is present, and returns 2.
int updateCheckMode(const Args& args, Platform& platform, Operations& ops) {
    UpdateCheck check =
        ops.checkAndLaunchUpdate(argValue(args, "--resume-role"), argValue(args, "--resume-code"));
    if (failed(check.error)) {
        writeUpdateLog(platform, "업데이트 확인 실패: " + check.error);
        if (!hasArg(args, "--silent")) {
            platform.ui.messageBox(
                "자동 업데이트를 확인하지 못했습니다. 기존 프로그램을 계속 사용합니다.\r\n\r\n" +
                    check.error,
                MessageIcon::Information);
        }
        return kExitFailed;
    }
    return check.result;
}

int upgradeMode(const Args& args, Platform& platform, Operations& ops) {
    // Role and code are read once and used both for the upgrade and for the restart. For example,
    // "--resume-role staff" resumes the staff role on both paths.
    const std::string role = argValue(args, "--resume-role");
    const std::string code = argValue(args, "--resume-code");
    Error err = progressResult(platform.ui.runProgressOperation(
        "KAVELO 원격 업데이트", "최신 버전으로 업데이트하고 있습니다...",
        "업데이트가 완료되었습니다.", [&] { return ops.upgradeInstalledPrograms(role, code); }));
    if (failed(err)) {
        writeUpdateLog(platform, "자동 업데이트 실패: " + err);
        platform.ui.messageBox(
            "자동 업데이트를 완료하지 못했습니다.\r\n기존 프로그램으로 다시 실행합니다.\r\n\r\n" +
                err,
            MessageIcon::Error);
        // The existing program is started again even after a failed upgrade. The result of this
        // resume does not change the exit code.
        ops.resumeInstalledRole(role, code);
        return kExitFailed;
    }
    ops.resumeInstalledRole(role, code);
    return kExitOk;
}

void runDirect(const std::string& flag, Platform& platform, Operations& ops) {
    if (flag == "--launch-staff") {
        launchStaff(platform, ops);
        return;
    }
    const DirectRole* role = nullptr;
    for (const DirectRole& r : kDirectRoles) {
        if (flag == r.flag)
            role = &r;
    }
    if (!role)
        return;

    // The lock name is the flag without its two dashes, so "--customer" gives
    // "direct-install-customer" and each role has its own lock.
    UpdateLock lock = acquireUpdateLock(platform.environment, "direct-install-" + flag.substr(2));
    if (!lock.held()) {
        platform.ui.messageBox(
            "KAVELO 원격 설치가 이미 실행 중입니다.\r\n기존 설치 창에서 완료될 때까지 기다려 "
            "주세요.",
            MessageIcon::Information);
        return;
    }
    Error err = progressResult(platform.ui.runProgressOperation(
        "KAVELO 원격 설치", role->firstStatus, "설치가 완료되었습니다.", [&] {
            // The scope lives inside the callback, so launchDeferred is raised only while the
            // install call runs.
            LaunchDeferredScope deferred;
            return (ops.*(role->install))();
        }));
    const std::string label = role->label;
    if (failed(err)) {
        writeUpdateLog(platform, label + " 설치 실패: " + err);
        platform.ui.messageBox(label + " 설치를 완료하지 못했습니다.\r\n\r\n" + err +
                                   "\r\n\r\n오류 기록: " + updateLogPathText(platform.environment),
                               MessageIcon::Error);
    } else {
        // The install ran with the launch deferred, so the program is started here, and only on
        // success.
        ops.resumeInstalledRole(role->resumeRole, "");
    }
    // Released only after the resume, so another direct install of this role is turned away until
    // the program has been started.
    lock.release();
}

}  // namespace kv

/*
 * Registers the two scheduled update tasks through schtasks.exe, both running the same quoted
 * setup command.
 */
#include "core/update_tasks.h"

#include <vector>

#include "core/system_tools.h"
#include "core/text.h"
#include "core/update_log.h"

namespace kv {

std::string updateTaskCommand(const std::string& setupPath) {
    return "\"" + setupPath + "\" --check-update --silent --resume-role launchers";
}

Error registerUpdateTasks(Platform& platform, const std::string& setupPath) {
    // A blank setup path registers nothing and counts as success.
    if (trimSpace(setupPath).empty())
        return "";
    const std::string command = updateTaskCommand(setupPath);
    // The first task repeats every 4 hours and the second runs at logon; /F replaces an existing
    // task of the same name.
    const std::vector<std::vector<std::string>> invocations = {
        {"/Create", "/TN", kHourlyTaskName, "/TR", command, "/SC", "HOURLY", "/MO", "4", "/F"},
        {"/Create", "/TN", kLogonTaskName, "/TR", command, "/SC", "ONLOGON", "/F"},
    };
    Error last;
    for (const auto& args : invocations) {
        // A failure does not stop the loop, so the logon task is still tried after the hourly one
        // fails.
        Error err = runFailure(hiddenCommand(platform, SystemTool::Schtasks, args));
        if (failed(err)) {
            writeUpdateLog(platform, "예약 업데이트 등록 보류: " + err);
            last = err;
        }
    }
    return last;
}

}  // namespace kv

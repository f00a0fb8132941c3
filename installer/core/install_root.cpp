/*
 * Locates and creates the per-user install root, then copies the running installer into it. The
 * base is LOCALAPPDATA when that variable is set and not blank, and otherwise the home folder's
 * AppData\Local; the KaveloRemote folder is always added to it. installSelf writes through
 * copyReplace, so a failed copy leaves any earlier setup copy in place.
 */
#include "core/install_root.h"

#include <system_error>

#include "core/copy_replace.h"
#include "core/file_io.h"
#include "core/text.h"
#include "core/update_tasks.h"

namespace kv {

PathResult installRoot(Environment& env) {
    std::filesystem::path base;
    std::string localAppData = trimSpace(env.variable("LOCALAPPDATA"));
    if (!localAppData.empty()) {
        base = pathFromUtf8(localAppData);
    } else {
        PathResult home = env.homeDirectory();
        if (failed(home.error))
            return {{}, home.error};
        base = home.path / "AppData" / "Local";
    }
    std::filesystem::path root = base / layout::kRootFolder;
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec)
        return {{}, systemError("mkdir", root, ec)};
    return {root, ""};
}

std::filesystem::path withSuffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path out = path;
    out += suffix;
    return out;
}

PathResult installSelf(Platform& platform, const std::filesystem::path& root) {
    PathResult self = platform.environment.executablePath();
    if (failed(self.error))
        return {{}, self.error};
    std::error_code ec;
    // A relative executable path that cannot be made absolute is compared and copied as given.
    std::filesystem::path source = std::filesystem::absolute(self.path, ec);
    if (ec)
        source = self.path;
    std::filesystem::path target = root / layout::kSetupCopy;

    // Windows paths ignore letter case: started from its own copy, the installer copies nothing.
    if (!equalFold(pathToUtf8(source.lexically_normal()), pathToUtf8(target.lexically_normal()))) {
        Error err = copyReplace(source, target);
        if (failed(err))
            return {{}, "통합 설치관리자 저장 실패: " + err};
    }
    // Registration runs whether or not a copy was made, and it always points the tasks at the copy
    // in the root.
    registerUpdateTasks(platform, pathToUtf8(target));  // logs its own failures
    return {target, ""};
}

}  // namespace kv

#include "core/system_tools.h"

#include "core/text.h"

namespace kv {

std::filesystem::path systemToolPath(Environment& env, SystemTool tool) {
    // NB: every Windows tool is started by its full path in the system directory, never by bare
    // name: a bare name is searched first in the installer's own folder, which for a downloaded
    // setup is the Downloads folder, where anyone's "reg.exe" may be waiting.
    const std::filesystem::path system = env.systemDirectory();
    switch (tool) {
        case SystemTool::Reg:
            return system / "reg.exe";
        case SystemTool::Schtasks:
            return system / "schtasks.exe";
        case SystemTool::Taskkill:
            return system / "taskkill.exe";
        case SystemTool::PowerShell:
            return system / "WindowsPowerShell" / "v1.0" / "powershell.exe";
        case SystemTool::Ie4uinit:
            return system / "ie4uinit.exe";
    }
    return {};
}

RunResult hiddenCommand(Platform& platform, const std::filesystem::path& program,
                        const std::vector<std::string>& args) {
    return platform.processes.runHidden(program, args);
}

RunResult hiddenCommand(Platform& platform, SystemTool tool, const std::vector<std::string>& args) {
    // Without the system directory the tool would be a bare name: refuse rather than search.
    if (platform.environment.systemDirectory().empty()) {
        RunResult refused;
        refused.startError = "Windows 시스템 폴더를 찾지 못했습니다.";
        return refused;
    }
    return hiddenCommand(platform, systemToolPath(platform.environment, tool), args);
}

Error runFailure(const RunResult& result) {
    std::string cause;
    if (failed(result.startError)) {
        cause = result.startError;
    } else if (result.exitCode != 0) {
        cause = "exit status " + std::to_string(result.exitCode);
    } else {
        return "";
    }
    return cause + ": " + trimCompilerOutput(result.output);
}

void killImage(Platform& platform, const std::string& imageName) {
    std::string name = trimSpace(imageName);
    if (name.empty())
        return;
    hiddenCommand(platform, SystemTool::Taskkill, {"/IM", name, "/F"});
}

}  // namespace kv

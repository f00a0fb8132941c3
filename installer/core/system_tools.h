// Hidden runs of the Windows tools the installer uses, and ending processes by image name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/platform.h"

namespace kv {

enum class SystemTool { Reg, Schtasks, Taskkill, PowerShell, Ie4uinit };

// Full path of a Windows tool in the system directory.
std::filesystem::path systemToolPath(Environment& env, SystemTool tool);

// Runs the program without a window and waits for it, capturing its combined output.
RunResult hiddenCommand(Platform& platform, const std::filesystem::path& program,
                        const std::vector<std::string>& args);
// The same for a Windows tool, started by its full path.
RunResult hiddenCommand(Platform& platform, SystemTool tool, const std::vector<std::string>& args);

// Empty when the run started and exited with 0; else "<failure>: <output tail>".
Error runFailure(const RunResult& result);

// Ends every process of the image name (taskkill /IM name /F); every failure is ignored.
void killImage(Platform& platform, const std::string& imageName);

}  // namespace kv

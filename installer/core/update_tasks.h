// The two scheduled update tasks that run the installed copy in update-check mode.
#pragma once

#include <string>

#include "core/error.h"
#include "core/platform.h"

namespace kv {

inline constexpr const char* kHourlyTaskName = "KAVELOREMOTE 자동 업데이트";
inline constexpr const char* kLogonTaskName = "KAVELOREMOTE 로그인 업데이트";

// The /TR value: the quoted path and the update-check flags.
std::string updateTaskCommand(const std::string& setupPath);

// Creates (or replaces) both tasks with schtasks.exe. Each refusal is logged with the
// "보류" label; returns the error of the last refused task, or no error.
Error registerUpdateTasks(Platform& platform, const std::string& setupPath);

}  // namespace kv

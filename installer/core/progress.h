// What the progress window and the chooser decide when an operation ends.
#pragma once

#include <chrono>
#include <string>

#include "core/error.h"

namespace kv {

// The progress window closes itself this long after its operation ends.
constexpr std::chrono::milliseconds kProgressCloseDelay{520};

// An operation's error as runProgressOperation returns it: blank counts as success, anything
// else is returned unchanged.
Error progressResult(const Error& operationError);

// The status line once the operation has ended.
std::string progressFinalStatus(const Error& operationError, const std::string& doneStatus);

// Shown when the user closes a window while an operation runs.
inline constexpr const char* kBusyCloseMessage =
    "설치가 진행 중입니다. 완료된 뒤 창을 닫아 주세요.";
// Chooser status lines.
inline constexpr const char* kChooserPreparingStatus = "설치 준비 중...";
inline constexpr const char* kChooserFailedStatus = "설치 중 오류가 발생했습니다.";
inline constexpr const char* kChooserDoneStatus = "설치가 완료되었습니다.";

}  // namespace kv

// The update log "auto-update.log" in the install root: one line per noteworthy event.
#pragma once

#include <string>

#include "core/platform.h"

namespace kv {

// "YYYY-MM-DD HH:MM:SS <trimmed message>\r\n"
std::string formatLogLine(const LocalTime& time, const std::string& message);

// Appends one line with the current local time; every failure is ignored.
void writeUpdateLog(Platform& platform, const std::string& message);

}  // namespace kv

/*
 * Formats and appends time-stamped lines to the update log in the install root. Every failure,
 * from finding the root to opening the file, ends the call silently.
 */
#include "core/update_log.h"

#include <cstdio>

#include "core/file_io.h"
#include "core/install_root.h"
#include "core/text.h"

namespace kv {

std::string formatLogLine(const LocalTime& t, const std::string& message) {
    char stamp[32];
    // Fixed-width fields pad with zeros, so month 3 prints as "03". The stamp ends with a space
    // before the message.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return stamp + trimSpace(message) + "\r\n";
}

void writeUpdateLog(Platform& platform, const std::string& message) {
    PathResult root = installRoot(platform.environment);
    if (failed(root.error))
        return;
    std::string line = formatLogLine(platform.clock.localNow(), message);
    File log;
    if (failed(log.open(root.path / layout::kUpdateLog, File::Mode::Append)))
        return;
    // One write per line, so lines of concurrent installers interleave whole.
    log.write(line.data(), line.size());
}

}  // namespace kv

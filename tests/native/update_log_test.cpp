/*
 * Tests formatLogLine's exact output and writeUpdateLog, which appends through the fake platform
 * using its clock; changing fake.clock.now between calls gives each line its own time.
 */
#include "core/update_log.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace {

using kvtest::FakePlatform;

TEST(FormatLogLine, ExactBytes) {
    // Leading blanks and the trailing line break are trimmed before the timestamp is prefixed and
    // CRLF is appended.
    EXPECT_EQ(kv::formatLogLine({2024, 3, 5, 9, 7, 2}, "  예약 업데이트 등록 보류: x\r\n"),
              "2024-03-05 09:07:02 예약 업데이트 등록 보류: x\r\n");
    // A message without a trailing break still gets CRLF.
    EXPECT_EQ(kv::formatLogLine({2031, 12, 31, 23, 59, 59}, "a\r\nb"),
              "2031-12-31 23:59:59 a\r\nb\r\n");  // inner line breaks are kept
}

TEST(WriteUpdateLog, AppendsUtf8LinesWithoutByteOrderMark) {
    FakePlatform fake;
    kv::writeUpdateLog(fake.platform, "  업데이트 확인 실패: 시간 초과\n");
    // Moves the fake clock so the second line shows a different time from the first.
    fake.clock.now = {2024, 3, 5, 10, 0, 0};
    kv::writeUpdateLog(fake.platform, "v0.5.10.17 자동 업데이트가 완료되었습니다.");
    EXPECT_EQ(fake.log(),
              "2024-03-05 09:07:02 업데이트 확인 실패: 시간 초과\r\n"
              "2024-03-05 10:00:00 v0.5.10.17 자동 업데이트가 완료되었습니다.\r\n");
}

TEST(WriteUpdateLog, NoInstallRootMeansNothingIsWrittenAndNothingFails) {
    FakePlatform fake;
    // The install root's parent is a file: the folder cannot be created.
    kvtest::writeFile(fake.dir.path() / "Local", "not a folder");
    // Must neither throw nor crash; the file that blocks the folder is left as it was.
    kv::writeUpdateLog(fake.platform, "lost");
    EXPECT_TRUE(kvtest::fs::is_regular_file(fake.dir.path() / "Local"));
}

}  // namespace

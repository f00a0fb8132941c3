/*
 * Checks that blank errors count as success and other errors stay unchanged, and that the final
 * status shows the done text only for blank errors.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressResult, BlankErrorCountsAsSuccessOthersAreKeptUnchanged) {
    EXPECT_EQ(kv::progressResult(""), "");
    EXPECT_EQ(kv::progressResult(" \r\n\t"), "");
    EXPECT_EQ(kv::progressResult("  실패\r\n"), "  실패\r\n");

    EXPECT_EQ(kv::progressFinalStatus(" \n", "설치가 완료되었습니다."), "설치가 완료되었습니다.");
    EXPECT_EQ(kv::progressFinalStatus("x", "설치가 완료되었습니다."),
              "작업을 완료하지 못했습니다.");
}

}  // namespace

/*
 * Tests that runChooserInstall maps choices 1, 2 and 3 to the customer, staff and auto-connect
 * installs, each run with launchDeferred raised, which the fake records as "+deferred", and
 * lowered again afterwards; that an install error comes back unchanged; and the texts the chooser
 * shows.
 */
#include "core/chooser.h"

#include <gtest/gtest.h>

#include "core/build_config.h"
#include "core/launch_deferred.h"
#include "fakes.h"

namespace {

TEST(ChooserInstall, RunsTheChosenInstallWithLaunchDeferredRaised) {
    struct Case {
        int choice;
        const char* call;
        const char* role;
        const char* done;
    };
    const Case cases[] = {
        {1, "installCustomer+deferred", "customer", "고객용 원격지원 설치가 완료되었습니다."},
        {2, "installStaff+deferred", "staff", "상담원용 설치가 완료되었습니다."},
        {3, "installAutoConnect+deferred", "autoconnect", "가맹점 자동연결 설치가 완료되었습니다."},
    };
    for (const Case& c : cases) {
        kvtest::Journal journal;
        kvtest::FakeOperations ops(journal);
        EXPECT_EQ(kv::runChooserInstall(c.choice, ops), "");
        EXPECT_EQ(journal.events, std::vector<std::string>{c.call});
        // The flag is down again once the call returns.
        EXPECT_FALSE(kv::launchDeferred.load());
        EXPECT_EQ(kv::chooserRole(c.choice), c.role);
        EXPECT_EQ(kv::chooserDoneMessage(c.choice), c.done);
    }
}

TEST(ChooserInstall, ReturnsTheInstallError) {
    kvtest::Journal journal;
    kvtest::FakeOperations ops(journal);
    ops.errors["installStaff"] = "실패";
    EXPECT_EQ(kv::runChooserInstall(2, ops), "실패");
    EXPECT_EQ(kv::chooserFailureMessage("실패"), "설치하지 못했습니다.\r\n\r\n실패");
}

TEST(ChooserTexts, TitleAndFooterCarryVersionAndHost) {
    // The title carries the build version; the footer adds the official host after a separator.
    EXPECT_EQ(kv::chooserTitle(), "KAVELO 원격 v0.5.10.17");
    EXPECT_EQ(kv::chooserFooter(),
              std::string("KAVELO 원격 v0.5.10.17 · 공식 서버 ") + kv::officialHost());
}

}  // namespace

/*
 * Supplies the chooser window's texts and maps its three choice numbers to labels, role names and
 * install operations: 1 is customer, 2 is staff and 3 is autoconnect. Any other number yields the
 * empty text.
 */
#include "core/chooser.h"

#include "core/build_config.h"
#include "core/launch_deferred.h"

namespace kv {

std::string chooserTitle() {
    return std::string("KAVELO 원격 v") + productVersion();
}

std::string chooserFooter() {
    return std::string("KAVELO 원격 v") + productVersion() + " · 공식 서버 " + officialHost();
}

std::string chooserLabel(int choice) {
    switch (choice) {
        case kChooserCustomer:
            return "고객용 원격지원";
        case kChooserStaff:
            return "상담원용";
        case kChooserAutoConnect:
            return "가맹점 자동연결";
        default:
            return "";
    }
}

std::string chooserRole(int choice) {
    switch (choice) {
        case kChooserCustomer:
            return "customer";
        case kChooserStaff:
            return "staff";
        case kChooserAutoConnect:
            return "autoconnect";
        default:
            return "";
    }
}

std::string chooserDoneMessage(int choice) {
    return chooserLabel(choice) + " 설치가 완료되었습니다.";
}

std::string chooserFailureMessage(const Error& error) {
    return "설치하지 못했습니다.\r\n\r\n" + error;
}

// The scope raises launchDeferred only for the install call and lowers it when the function
// returns, so the install does not start the program itself. The caller starts it with the role
// from chooserRole. An unknown choice returns success without installing anything.
Error runChooserInstall(int choice, Operations& ops) {
    LaunchDeferredScope deferred;
    switch (choice) {
        case kChooserCustomer:
            return ops.installCustomer();
        case kChooserStaff:
            return ops.installStaff();
        case kChooserAutoConnect:
            return ops.installAutoConnect();
        default:
            return "";
    }
}

}  // namespace kv

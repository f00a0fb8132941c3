/*
 * Every operation in this build returns a not-in-build error that names itself. The entry's modes
 * therefore take their failure paths, which log the error or show it in a message box.
 */
#include "core/bound_operations.h"

namespace kv {

Error notInBuild(const std::string& operation) {
    return "이 빌드에는 포함되지 않은 기능입니다: " + operation;
}

// One line per operation: a module that lands replaces its line with the real call.
Error BoundOperations::installCustomer() {
    return notInBuild("installCustomer");
}
Error BoundOperations::installStaff() {
    return notInBuild("installStaff");
}
Error BoundOperations::installAutoConnect() {
    return notInBuild("installAutoConnect");
}
UpdateCheck BoundOperations::checkAndLaunchUpdate(const std::string&, const std::string&) {
    // Returns result 0 together with an error. The entry treats a failed check as not handed over
    // and goes on to open the chooser.
    return {0, notInBuild("checkAndLaunchUpdate")};
}
Error BoundOperations::upgradeInstalledPrograms(const std::string&, const std::string&) {
    return notInBuild("upgradeInstalledPrograms");
}
Error BoundOperations::resumeInstalledRole(const std::string&, const std::string&) {
    return notInBuild("resumeInstalledRole");
}
Error BoundOperations::launchStaffApp() {
    return notInBuild("launchStaffApp");
}
Error BoundOperations::launchCustomerPortal() {
    return notInBuild("launchCustomerPortal");
}

}  // namespace kv

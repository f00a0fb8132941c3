// What the chooser window decides, apart from the window itself.
#pragma once

#include <string>

#include "core/error.h"
#include "core/operations.h"

namespace kv {

constexpr int kChooserCustomer = 1;
constexpr int kChooserStaff = 2;
constexpr int kChooserAutoConnect = 3;

// "KAVELO 원격 v<version>"
std::string chooserTitle();
// The footer line: version and official host.
std::string chooserFooter();
// The label of a choice ("고객용 원격지원", "상담원용", "가맹점 자동연결"); empty for others.
std::string chooserLabel(int choice);
// The role name resumeInstalledRole takes for a choice ("customer", "staff", "autoconnect").
std::string chooserRole(int choice);
// The success box text: the label followed by " 설치가 완료되었습니다.".
std::string chooserDoneMessage(int choice);
// The error box text after a failed chooser installation.
std::string chooserFailureMessage(const Error& error);

// Runs the install operation of a choice with launchDeferred raised; call it on the worker task.
Error runChooserInstall(int choice, Operations& ops);

}  // namespace kv

/*
 * Turns an operation's error into what the progress window reports, treating an error made only of
 * white space as success.
 */
#include "core/progress.h"

#include "core/text.h"

namespace kv {

Error progressResult(const Error& operationError) {
    return trimSpace(operationError).empty() ? Error() : operationError;
}

std::string progressFinalStatus(const Error& operationError, const std::string& doneStatus) {
    return failed(progressResult(operationError)) ? "작업을 완료하지 못했습니다." : doneStatus;
}

}  // namespace kv

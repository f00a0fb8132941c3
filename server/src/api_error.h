// Errors that reach a client as an HTTP status and the JSON error body
// {"error": {"code": ..., "message": ...}} with a Korean message.
#pragma once

#include <stdexcept>
#include <string>

namespace kvs {

// Thrown by handlers and turned by wrap into the HTTP answer through sendError.
struct ApiError : std::runtime_error {
  // HTTP status of the answer, e.g. 401 for a missing token or 413 for an oversized body.
  int status;
  // Stable upper-case code such as INVALID_FRAME, for clients to branch on.
  std::string code;
  // Korean text shown to people; it may carry a suffix, as with the header name added to
  // kFrameInvalid.
  std::string message;
  // sendError adds the header only when this is above 0.
  int retryAfterSeconds = 0;  // sent as Retry-After when set
  // The base class is built first, from c while it is still intact, so what() returns the code and
  // a log of the exception shows the code rather than the Korean text.
  ApiError(int s, std::string c, std::string m)
      : std::runtime_error(c), status(s), code(std::move(c)), message(std::move(m)) {}
};

// Texts shown to shop owners and operators, kept together so they stay consistent.
namespace msg {
// Also the message wrap uses for any nlohmann::json exception, and the one the server's error
// handler uses for every status of 400 or more other than 404 and 413 that has no body.
inline const char *kInvalidJson = "요청 형식이 올바르지 않습니다.";
inline const char *kBodyTooLarge = "요청 내용이 너무 큽니다.";
// Used by the server's error handler for paths no route matches.
inline const char *kNotFound = "요청한 주소를 찾을 수 없습니다.";
inline const char *kInternal = "서버 내부 오류가 발생했습니다. 잠시 후 다시 시도해 주세요.";
inline const char *kCustomerTokenRequired = "원격지원 연결 토큰이 필요합니다.";
inline const char *kCustomerTokenInvalid = "원격지원 연결 토큰이 올바르지 않거나 만료되었습니다.";
inline const char *kSessionEnded = "원격지원 세션이 종료되었습니다.";
inline const char *kSessionNotActive = "원격지원 세션이 진행 중이 아닙니다.";
inline const char *kControlPaused = "고객이 원격 제어를 일시중지했습니다.";
inline const char *kCodeFormat = "숫자로 된 6자리 접속번호를 입력해 주세요.";
inline const char *kCodeInvalid = "접속번호가 올바르지 않거나 만료되었습니다. 상담원에게 새 번호를 받아 주세요.";
inline const char *kJoinRateLimited = "접속번호 확인 시도가 너무 많습니다. 잠시 후 다시 시도해 주세요.";
inline const char *kConsentState = "이미 처리된 연결 요청입니다.";
inline const char *kFrameTooLarge = "화면 프레임이 너무 큽니다.";
// screenHeader and the Captured-At check append the failing header's name in parentheses.
inline const char *kFrameInvalid = "화면 프레임 형식이 올바르지 않습니다.";
inline const char *kPermissionDenied = "이 세션에서 허용되지 않은 기능입니다.";
inline const char *kCommandNotFound = "원격 명령을 찾을 수 없습니다.";
inline const char *kCommandReported = "이미 결과가 보고된 원격 명령입니다.";
inline const char *kCommandQueueFull = "대기 중인 원격 명령이 너무 많습니다.";
inline const char *kTransferNotFound = "파일전송 요청을 찾을 수 없습니다.";
inline const char *kTransferState = "지금은 이 파일전송을 처리할 수 없습니다.";
inline const char *kFileRequestUnknown = "상담원의 파일 요청을 찾을 수 없습니다.";
inline const char *kFileTooLarge = "파일 크기가 허용된 한도를 넘었습니다.";
inline const char *kFileSizeMismatch = "파일 크기가 전송 요청과 다릅니다.";
inline const char *kFileHashMismatch = "파일 무결성 확인에 실패했습니다.";
inline const char *kDeviceTokenRequired = "장비 인증정보가 필요합니다.";
inline const char *kDeviceTokenInvalid = "장비 인증정보가 올바르지 않습니다. 다시 등록해 주세요.";
inline const char *kStoreNameRequired = "가맹점명을 입력해 주세요.";
inline const char *kDeviceNameRequired = "POS 이름을 입력해 주세요.";
inline const char *kConsentRequired = "상시 온라인 대기 동의를 확인해 주세요.";
inline const char *kTooManyDevices = "등록할 수 있는 장비 수를 넘었습니다.";
inline const char *kOperatorKeyRequired = "상담원 인증 키가 필요합니다.";
inline const char *kOperatorKeyInvalid = "상담원 인증 키가 올바르지 않습니다.";
inline const char *kSessionNotFound = "원격지원 세션을 찾을 수 없습니다.";
inline const char *kDeviceNotFound = "장비를 찾을 수 없습니다.";
inline const char *kDeviceNotRegistered = "등록된 상태의 장비가 아닙니다.";
inline const char *kDeviceBusy = "이 장비에는 이미 진행 중인 원격지원이 있습니다.";
inline const char *kFrameNone = "아직 받은 화면이 없습니다.";
inline const char *kUpdateNotPublished = "게시된 업데이트가 없습니다.";
}  // namespace msg

}  // namespace kvs

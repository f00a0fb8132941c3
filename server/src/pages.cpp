// The two pages the installer opens in a browser: the customer portal at the origin and the
// staff application. The development server keeps them plain.
#include "routes.h"

namespace kvs {

namespace {
const char *kPortal = R"(<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>KAVELO 원격 고객지원</title></head>
<body style="font-family:'맑은 고딕',sans-serif;max-width:480px;margin:40px auto">
<h1>KAVELO 원격 고객지원</h1>
<p>상담원에게 안내받은 숫자 6자리 접속번호를 고객용 원격지원 프로그램에 입력해 주세요.</p>
<p>프로그램이 없으면 설치 파일(KAVELOREMOTE_Setup.exe)을 실행한 뒤 "고객용 원격지원"을 선택해 주세요.</p>
</body></html>
)";
const char *kStaff = R"(<!doctype html>
<html lang="ko"><head><meta charset="utf-8"><title>KAVELO 원격 상담원</title></head>
<body style="font-family:'맑은 고딕',sans-serif;max-width:640px;margin:40px auto">
<h1>KAVELO 원격 상담원</h1>
<p>개발 서버입니다. 상담원 기능은 /api/operator 아래의 JSON API로 사용합니다 (상담원 인증 키 필요).</p>
</body></html>
)";
}  // namespace

void addPageRoutes(httplib::Server &svr) {
  svr.Get("/", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(kPortal, "text/html; charset=utf-8");
  });
  svr.Get("/staff", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(kStaff, "text/html; charset=utf-8");
  });
}

}  // namespace kvs

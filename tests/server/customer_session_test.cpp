// A customer session from join to end, and the answers the customer agent acts on.
#include "server_process.h"

#include <gtest/gtest.h>

#include <thread>

using kvtest::json;
using kvtest::Reply;
using kvtest::ServerProcess;

namespace {

// One server process is shared by every test in this suite; each test creates its own session, so
// tests do not depend on each other's state.
class CustomerSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new ServerProcess(); }
  static void TearDownTestSuite() { delete server; }
  static ServerProcess *server;
};
ServerProcess *CustomerSession::server = nullptr;

// Returns a body of the given size that starts with the three JPEG leading bytes and is otherwise
// filler; size must be at least 3. A body without these bytes is refused by the server.
std::string jpeg(size_t size) {
  std::string b(size, 'x');
  b[0] = char(0xFF);
  b[1] = char(0xD8);
  b[2] = char(0xFF);
  return b;
}

// Geometry headers sent with each frame; a negative left is accepted, and the server stores and
// echoes these values.
httplib::Headers screenHeaders() {
  return {{"X-KAVELO-Screen-Left", "-1920"},
          {"X-KAVELO-Screen-Top", "0"},
          {"X-KAVELO-Screen-Width", "3840"},
          {"X-KAVELO-Screen-Height", "1080"},
          {"X-KAVELO-Captured-At", "2025-03-01T09:15:02.1234567Z"}};
}

TEST_F(CustomerSession, WholeSessionFromJoinToEnd) {
  // createSession goes through the operator side and returns the session together with its
  // six-digit access code.
  json created = server->createSession(json{{"operatorDisplayName", "김상담"},
                                           {"storeName", "카벨로마트 강남점"},
                                           {"requestedPermissions", {"VIEW_SCREEN", "CONTROL_INPUT"}}});
  std::string code = created["accessCode"];
  ASSERT_EQ(code.size(), 6u);
  std::string id = created["session"]["id"];

  // The code is padded with spaces to show that the server trims it before matching.
  Reply join = server->post("/api/customer/join", json{{"code", " " + code + " "}, {"customerLabel", "PC-1 POS"}});
  ASSERT_EQ(join.status, 200) << join.body;
  std::string token = join.j()["token"];
  EXPECT_GE(token.size(), 43u);  // 256 bits
  json session = join.j()["session"];
  EXPECT_EQ(session["id"], id);
  EXPECT_EQ(session["operatorDisplayName"], "김상담");
  EXPECT_EQ(session["storeName"], "카벨로마트 강남점");
  EXPECT_EQ(session["customerLabel"], "PC-1 POS");
  EXPECT_EQ(session["requestedPermissions"], json({"VIEW_SCREEN", "CONTROL_INPUT"}));
  // Joining does not start the session: it waits for the customer's consent.
  EXPECT_EQ(session["status"], "WAITING_CONSENT");

  // Before consent nothing streams.
  Reply early = server->putBytes("/api/customer/remote/frame", jpeg(1000), "image/jpeg", token, screenHeaders());
  // While consent is pending, a frame gets 409 SESSION_NOT_ACTIVE.
  EXPECT_EQ(early.status, 409);
  EXPECT_EQ(early.errorCode(), "SESSION_NOT_ACTIVE");

  Reply consent = server->post("/api/customer/consent", json{{"approve", true}}, token);
  ASSERT_EQ(consent.status, 200) << consent.body;
  EXPECT_EQ(consent.j()["session"]["status"], "ACTIVE");

  // Heartbeat with every field the agent reports; the operator view later reads machineName back
  // from it.
  json beat = {{"agentVersion", "0.5.10.17"},
               {"platform", "Microsoft Windows NT 10.0.19045.0 · 64-bit"},
               {"machineName", "PC-1"},
               {"screen", {{"left", -1920}, {"top", 0}, {"width", 3840}, {"height", 1080}}},
               {"capabilities", {"SCREEN_JPEG", "AUTO_RECONNECT"}},
               {"captureIntervalMs", 180},
               {"lastError", ""}};
  Reply hb = server->post("/api/customer/remote/heartbeat", beat, token);
  ASSERT_EQ(hb.status, 200) << hb.body;
  EXPECT_EQ(hb.j()["sessionStatus"], "ACTIVE");
  EXPECT_EQ(hb.j()["session"]["status"], "ACTIVE");

  // 300000 bytes is well under the 3900000-byte frame limit tested below.
  Reply frame = server->putBytes("/api/customer/remote/frame", jpeg(300000), "image/jpeg", token, screenHeaders());
  EXPECT_EQ(frame.status, 200) << frame.body;

  // The operator view reports the frame's size and the geometry taken from the frame headers.
  Reply seen = server->op("GET", "/sessions/" + id);
  ASSERT_EQ(seen.status, 200);
  EXPECT_EQ(seen.j()["session"]["agent"]["machineName"], "PC-1");
  EXPECT_EQ(seen.j()["session"]["frame"]["bytes"], 300000);
  EXPECT_EQ(seen.j()["session"]["frame"]["left"], -1920);

  // The latest frame comes back byte for byte, with the geometry and capture headers repeated.
  Reply latest = server->op("GET", "/sessions/" + id + "/frame");
  ASSERT_EQ(latest.status, 200);
  EXPECT_EQ(latest.body, jpeg(300000));
  EXPECT_EQ(latest.header("X-KAVELO-Screen-Width"), "3840");
  EXPECT_EQ(latest.header("X-KAVELO-Captured-At"), "2025-03-01T09:15:02.1234567Z");

  // Paused by the customer: frames are refused with CONTROL_PAUSED, then resumed.
  Reply paused = server->post("/api/customer/pause", json{{"pause", true}}, token);
  ASSERT_EQ(paused.status, 200);
  EXPECT_EQ(paused.j()["session"]["status"], "PAUSED");
  Reply refused = server->putBytes("/api/customer/remote/frame", jpeg(1000), "image/jpeg", token, screenHeaders());
  // While paused, frames get 409 CONTROL_PAUSED and heartbeats report PAUSED, so the agent can
  // tell a pause from a session not yet active.
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.errorCode(), "CONTROL_PAUSED");
  EXPECT_EQ(server->post("/api/customer/remote/heartbeat", beat, token).j()["sessionStatus"], "PAUSED");
  Reply resumed = server->post("/api/customer/pause", json{{"pause", false}}, token);
  EXPECT_EQ(resumed.j()["session"]["status"], "ACTIVE");

  // The customer ends: disconnect, then end; the token is closed for good.
  EXPECT_EQ(server->post("/api/customer/remote/disconnect", json{{"reason", "고객이 Windows 에이전트에서 원격지원을 종료함"}}, token).status, 200);
  // End after disconnect still succeeds, and its reason is the one recorded as closeReason.
  EXPECT_EQ(server->post("/api/customer/end", json{{"reason", "고객이 Windows 에이전트에서 원격지원을 종료함"}}, token).status, 200);
  Reply after = server->post("/api/customer/remote/heartbeat", beat, token);
  // Heartbeats still answer 200 after the end so the agent learns COMPLETED; frames instead get
  // 410 SESSION_ENDED.
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.j()["sessionStatus"], "COMPLETED");
  Reply late = server->putBytes("/api/customer/remote/frame", jpeg(1000), "image/jpeg", token, screenHeaders());
  EXPECT_EQ(late.status, 410);
  EXPECT_EQ(late.errorCode(), "SESSION_ENDED");
  // Ending twice is accepted and does not replace the first reason, which is checked below.
  EXPECT_EQ(server->post("/api/customer/end", json{{"reason", "again"}}, token).status, 200);
  json closed = server->op("GET", "/sessions/" + id).j()["session"];
  EXPECT_EQ(closed["status"], "COMPLETED");
  // closedBy records which side ended the session.
  EXPECT_EQ(closed["closedBy"], "CUSTOMER");
  EXPECT_EQ(closed["closeReason"], "고객이 Windows 에이전트에서 원격지원을 종료함");
}

TEST_F(CustomerSession, AccessCodeIsSingleUse) {
  json created = server->createSession();
  std::string code = created["accessCode"];
  EXPECT_EQ(server->post("/api/customer/join", json{{"code", code}}).status, 200);
  Reply again = server->post("/api/customer/join", json{{"code", code}});
  // A used code gets 404 ACCESS_CODE_INVALID, the same answer as a wrong code, so reuse cannot be
  // told apart from a guess.
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.errorCode(), "ACCESS_CODE_INVALID");
  EXPECT_FALSE(again.j()["error"]["message"].get<std::string>().empty());
}

TEST_F(CustomerSession, JoinRefusesMalformedCodes) {
  // Five digits, seven digits, a letter, a number instead of a string, null and empty all get 400
  // ACCESS_CODE_FORMAT.
  for (json code : {json("12345"), json("1234567"), json("12a456"), json(123456), json(nullptr), json("")}) {
    Reply r = server->post("/api/customer/join", json{{"code", code}});
    EXPECT_EQ(r.status, 400) << code;
    EXPECT_EQ(r.errorCode(), "ACCESS_CODE_FORMAT") << code;
    // The same Korean message is given for every malformed form.
    EXPECT_EQ(r.j()["error"]["message"], "숫자로 된 6자리 접속번호를 입력해 주세요.");
  }
}

TEST_F(CustomerSession, RefusalClosesTheSessionAsRejected) {
  json created = server->createSession();
  std::string token = server->post("/api/customer/join", json{{"code", created["accessCode"]}}).j()["token"];
  Reply refuse = server->post("/api/customer/consent",
                              json{{"approve", false}, {"reason", "고객이 Windows 에이전트에서 원격지원을 거절함"}}, token);
  ASSERT_EQ(refuse.status, 200) << refuse.body;
  // Refusal closes the session for good: a later approval gets 410 SESSION_ENDED.
  EXPECT_EQ(refuse.j()["session"]["status"], "REJECTED");
  Reply approveLate = server->post("/api/customer/consent", json{{"approve", true}}, token);
  EXPECT_EQ(approveLate.status, 410);
  EXPECT_EQ(approveLate.errorCode(), "SESSION_ENDED");
}

TEST_F(CustomerSession, OperatorEndReachesTheAgent) {
  json s = server->activeSession();
  json body = {{"reason", "상담 완료"}};
  // activeSession yields a joined, consented session with id and token; the operator ends it
  // through the operator path.
  ASSERT_EQ(server->op("POST", "/sessions/" + s["id"].get<std::string>() + "/end", &body).status, 200);
  Reply hb = server->post("/api/customer/remote/heartbeat", json::object(), s["token"]);
  EXPECT_EQ(hb.j()["sessionStatus"], "COMPLETED");
  // The command poll also reports COMPLETED, so an agent waiting on commands learns of the end as
  // well as one sending heartbeats.
  Reply poll = server->get("/api/customer/remote/commands?after=0&wait=8000", s["token"]);
  EXPECT_EQ(poll.status, 200);
  EXPECT_EQ(poll.j()["sessionStatus"], "COMPLETED");
}

TEST_F(CustomerSession, OperatorPauseIsSeenByTheAgent) {
  json s = server->activeSession();
  std::string id = s["id"];
  json pause = {{"pause", true}};
  // A pause set by the operator is reported to the agent exactly like the customer's own.
  ASSERT_EQ(server->op("POST", "/sessions/" + id + "/pause", &pause).status, 200);
  EXPECT_EQ(server->post("/api/customer/remote/heartbeat", json::object(), s["token"]).j()["sessionStatus"], "PAUSED");
}

// Every call with a customer token: none without one, none with a made-up one.
TEST_F(CustomerSession, CustomerTokenIsRequiredAndChecked) {
  // Each endpoint with its method; both cases below must fail with 401 whatever the transfer id,
  // so the token check comes before any lookup of ft_1.
  struct Call {
    const char *method;
    const char *path;
  };
  const Call calls[] = {{"POST", "/api/customer/consent"},
                        {"POST", "/api/customer/remote/heartbeat"},
                        {"POST", "/api/customer/pause"},
                        {"POST", "/api/customer/remote/disconnect"},
                        {"POST", "/api/customer/end"},
                        {"PUT", "/api/customer/remote/frame"},
                        {"GET", "/api/customer/remote/commands?after=0&wait=0"},
                        {"POST", "/api/customer/remote/command-result"},
                        {"GET", "/api/customer/file-transfers"},
                        {"POST", "/api/customer/file-transfers"},
                        {"POST", "/api/customer/file-transfers/ft_1/decision"},
                        {"GET", "/api/customer/file-transfers/ft_1/download"},
                        {"PUT", "/api/customer/file-transfers/ft_1/content"}};
  json body = json::object();
  for (const auto &c : calls) {
    // Empty token: 401 CUSTOMER_TOKEN_REQUIRED on every endpoint, whatever its method.
    Reply none = server->send(c.method, c.path, &body, "");
    EXPECT_EQ(none.status, 401) << c.path;
    EXPECT_EQ(none.errorCode(), "CUSTOMER_TOKEN_REQUIRED") << c.path;
    // A token that was never issued gets CUSTOMER_TOKEN_INVALID, a different code from a missing
    // one, with a message.
    Reply wrong = server->send(c.method, c.path, &body, "bm90LWEtcmVhbC10b2tlbi1hdC1hbGwtbm90LWEtcmVhbA");
    EXPECT_EQ(wrong.status, 401) << c.path;
    EXPECT_EQ(wrong.errorCode(), "CUSTOMER_TOKEN_INVALID") << c.path;
    EXPECT_FALSE(wrong.j()["error"]["message"].get<std::string>().empty()) << c.path;
  }
}

TEST_F(CustomerSession, BodiesAreTypeChecked) {
  json s = server->activeSession();
  std::string token = s["token"];
  struct Case {
    const char *path;
    json body;
  };
  // Each body has one field of the wrong type or length; the join case shows customerLabel must be
  // a string.
  const Case cases[] = {
      {"/api/customer/consent", json{{"approve", "yes"}}},
      {"/api/customer/pause", json{{"pause", 1}}},
      {"/api/customer/pause", json::object()},
      {"/api/customer/remote/heartbeat", json{{"screen", "wide"}}},
      {"/api/customer/remote/heartbeat", json{{"capabilities", "SCREEN_JPEG"}}},
      {"/api/customer/remote/heartbeat", json{{"machineName", std::string(300, 'a')}}},
      {"/api/customer/remote/command-result", json{{"commandId", "cmd_x"}, {"ok", "true"}}},
      {"/api/customer/join", json{{"code", "123456"}, {"customerLabel", 5}}},
  };
  for (const auto &c : cases) {
    Reply r = server->post(c.path, c.body, token);
    EXPECT_EQ(r.status, 400) << c.path << " " << c.body;
    // Only a non-empty error code is required here, not a particular one.
    EXPECT_FALSE(r.errorCode().empty()) << c.path;
  }
  auto cli = server->client();
  httplib::Headers h = {{"Authorization", "Bearer " + token}};
  // Raw bodies that are not a JSON object, an array, truncated JSON and a bare string, all get
  // INVALID_REQUEST.
  for (const char *text : {"[1,2]", "{\"pause\":", "\"x\""}) {
    auto r = cli->Post("/api/customer/pause", h, text, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << text;
    EXPECT_EQ(json::parse(r->body)["error"]["code"], "INVALID_REQUEST");
  }
  // A heartbeat body of about 70000 bytes is refused with 413 regardless of its fields.
  auto big = cli->Post("/api/customer/remote/heartbeat", h, "{\"lastError\":\"" + std::string(70000, 'a') + "\"}",
                      "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
}

TEST_F(CustomerSession, FrameLimitsAndHeaders) {
  json s = server->activeSession();
  std::string token = s["token"];
  // 3900000 bytes is accepted and one byte more gets 413 FRAME_TOO_LARGE, so the limit is exactly
  // 3900000.
  Reply atLimit = server->putBytes("/api/customer/remote/frame", jpeg(3900000), "image/jpeg", token, screenHeaders());
  EXPECT_EQ(atLimit.status, 200) << atLimit.body;
  Reply over = server->putBytes("/api/customer/remote/frame", jpeg(3900001), "image/jpeg", token, screenHeaders());
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.errorCode(), "FRAME_TOO_LARGE");
  // Right size and content type but without the JPEG leading bytes: 400.
  Reply notJpeg = server->putBytes("/api/customer/remote/frame", std::string(1000, 'a'), "image/jpeg", token, screenHeaders());
  EXPECT_EQ(notJpeg.status, 400);
  httplib::Headers bad = screenHeaders();
  // Replacing the width with non-numeric text gets the frame refused although the image itself is
  // valid.
  bad.erase("X-KAVELO-Screen-Width");
  bad.emplace("X-KAVELO-Screen-Width", "wide");
  EXPECT_EQ(server->putBytes("/api/customer/remote/frame", jpeg(1000), "image/jpeg", token, bad).status, 400);
  // The session keeps the last good frame.
  Reply latest = server->op("GET", "/sessions/" + s["id"].get<std::string>() + "/frame");
  // Refused frames leave the stored frame untouched: the last good one is the 3900000-byte frame.
  EXPECT_EQ(latest.body.size(), 3900000u);
}

TEST(CustomerJoinLimits, ExpiredCodeIsRefusedAndSessionExpires) {
  // With --code-ttl 1 the code is refused after a 1.5-second wait, and its session is shown as
  // EXPIRED.
  ServerProcess server({"--code-ttl", "1"});
  json created = server.createSession();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Reply r = server.post("/api/customer/join", json{{"code", created["accessCode"]}});
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.errorCode(), "ACCESS_CODE_INVALID");
  EXPECT_EQ(server.op("GET", "/sessions/" + created["session"]["id"].get<std::string>()).j()["session"]["status"],
            "EXPIRED");
}

TEST(CustomerJoinLimits, ClosedSessionsAreForgottenAfterTheirRetention) {
  // With --closed-retention 1 a closed session is gone within 1.5 seconds, and its token then gets
  // 401 CUSTOMER_TOKEN_INVALID rather than COMPLETED.
  ServerProcess server({"--closed-retention", "1"});
  json s = server.activeSession();
  std::string id = s["id"];
  json body = json::object();
  ASSERT_EQ(server.op("POST", "/sessions/" + id + "/end", &body).status, 200);
  // Before the retention passes the token still reports COMPLETED.
  EXPECT_EQ(server.post("/api/customer/remote/heartbeat", json::object(), s["token"]).j()["sessionStatus"], "COMPLETED");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(server.op("GET", "/sessions").j()["sessions"].size(), 0u);
  Reply gone = server.post("/api/customer/remote/heartbeat", json::object(), s["token"]);
  EXPECT_EQ(gone.status, 401);
  EXPECT_EQ(gone.errorCode(), "CUSTOMER_TOKEN_INVALID");
}

TEST(CustomerJoinLimits, FailedJoinsAreRateLimitedPerAddress) {
  // Three failed joins within the 60 window block further joins from the same address.
  ServerProcess server({"--join-max-failures", "3", "--join-window", "60"});
  json created = server.createSession();
  std::string code = created["accessCode"];
  // Picks a wrong code guaranteed to differ from the real one.
  std::string wrong = code == "000000" ? "000001" : "000000";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.post("/api/customer/join", json{{"code", wrong}}).status, 404);
  // Even the right code waits now: guessing must not go on.
  Reply limited = server.post("/api/customer/join", json{{"code", code}});
  // 429 JOIN_RATE_LIMITED even for the right code, with a Retry-After header.
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.errorCode(), "JOIN_RATE_LIMITED");
  EXPECT_FALSE(limited.header("Retry-After").empty());
}

}  // namespace

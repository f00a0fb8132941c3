// The command channel: a long poll woken by a queued command, idle polls held for `wait`,
// the cursor, and results read back by the operator.
#include "server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using kvtest::json;
using kvtest::Reply;
using kvtest::ServerProcess;
using Clock = std::chrono::steady_clock;

namespace {

// One server is shared by the whole suite. Each test makes its own active session, so the commands
// and cursors of one test never show up in another test's polls.
class CommandChannel : public ::testing::Test {
 protected:
  // The server starts once per suite, not once per test, because starting it means waiting for its
  // port file. The raw pointer is owned here and deleted in TearDownTestSuite.
  static void SetUpTestSuite() { server = new ServerProcess(); }
  static void TearDownTestSuite() { delete server; }
  static ServerProcess *server;
  // Elapsed time in whole milliseconds on the steady clock, so a change to the system clock cannot
  // upset the timing checks.
  static long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
  }
};
ServerProcess *CommandChannel::server = nullptr;

TEST_F(CommandChannel, QueuedCommandWakesAWaitingPoll) {
  json s = server->activeSession();
  std::string token = s["token"], id = s["id"];
  auto start = Clock::now();
  // launch::async puts the poll on its own thread, so the main thread can queue a command while
  // the request is held. The lambda also records when the answer arrived, so wake-up delay can be
  // measured from queuedAt rather than from start.
  auto poll = std::async(std::launch::async, [&] {
    Reply r = server->get("/api/customer/remote/commands?after=0&wait=8000", token);
    return std::make_pair(r, Clock::now());
  });
  // The 300 ms head start lets the poll reach the server and be held there before the command is
  // queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  json cmd = {{"type", "MOUSE_MOVE"}, {"payload", {{"x", 0.5}, {"y", 0.25}}}};
  Reply queued = server->op("POST", "/sessions/" + id + "/commands", &cmd);
  ASSERT_EQ(queued.status, 201) << queued.body;
  auto queuedAt = Clock::now();
  // get() waits for the poll thread and rethrows anything the lambda threw.
  auto [reply, answeredAt] = poll.get();
  ASSERT_EQ(reply.status, 200) << reply.body;
  // Woken by the command, not by the 8 s wait running out.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answeredAt - queuedAt).count(), 1500);
  // 4 s is half the 8 s wait, so a poll that slept out its whole wait fails here even if queuedAt
  // was taken late.
  EXPECT_LT(msSince(start), 4000);
  json body = reply.j();
  EXPECT_EQ(body["sessionStatus"], "ACTIVE");
  ASSERT_EQ(body["commands"].size(), 1u);
  EXPECT_EQ(body["commands"][0]["type"], "MOUSE_MOVE");
  EXPECT_EQ(body["commands"][0]["payload"]["x"], 0.5);
  // The delivered command must be the one just queued: same id, and nextSeq equals its seq, which
  // is the cursor to send as after on the next poll.
  EXPECT_EQ(body["commands"][0]["id"], queued.j()["command"]["id"]);
  EXPECT_EQ(body["nextSeq"], queued.j()["command"]["seq"]);
}

TEST_F(CommandChannel, IdlePollIsHeldForItsWait) {
  json s = server->activeSession();
  auto start = Clock::now();
  Reply r = server->get("/api/customer/remote/commands?after=0&wait=1200", s["token"]);
  long long took = msSince(start);
  ASSERT_EQ(r.status, 200);
  // 1100 leaves 100 ms of slack below the requested 1200 ms. The 6000 bound is loose enough for a
  // slow machine but still below the 8 s cap.
  EXPECT_GE(took, 1100);
  EXPECT_LT(took, 6000);
  EXPECT_EQ(r.j()["commands"].size(), 0u);
  // On a fresh session with nothing queued, the cursor stays at the 0 that after asked for.
  EXPECT_EQ(r.j()["nextSeq"], 0);
  EXPECT_EQ(r.j()["sessionStatus"], "ACTIVE");
}

TEST_F(CommandChannel, WaitIsCappedAtEightSeconds) {
  json s = server->activeSession();
  auto start = Clock::now();
  // The request asks for 60 s. The 7500..15000 window shows the answer comes near 8 s, and it
  // stays under the 20 s read timeout that client() sets by default.
  Reply r = server->get("/api/customer/remote/commands?after=0&wait=60000", s["token"]);
  long long took = msSince(start);
  EXPECT_EQ(r.status, 200);
  EXPECT_GE(took, 7500);
  EXPECT_LT(took, 15000);
}

TEST_F(CommandChannel, EndWakesAWaitingPollWithTheClosedStatus) {
  json s = server->activeSession();
  std::string id = s["id"];
  // s is captured by reference; poll.get() below returns before s leaves scope.
  auto poll = std::async(std::launch::async, [&] { return server->get("/api/customer/remote/commands?after=0&wait=8000", s["token"]); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto endAt = Clock::now();
  json body = json::object();
  // Ending the session wakes the held poll. The poll's answer carries the final status COMPLETED.
  ASSERT_EQ(server->op("POST", "/sessions/" + id + "/end", &body).status, 200);
  Reply r = poll.get();
  EXPECT_LT(msSince(endAt), 3000);
  EXPECT_EQ(r.j()["sessionStatus"], "COMPLETED");
}

TEST_F(CommandChannel, CursorDeliversEachCommandInOrderAndResultsReachTheOperator) {
  json s = server->activeSession();
  std::string token = s["token"], id = s["id"];
  std::vector<std::string> ids;
  // Three commands are queued in this order with empty payloads. Their ids are kept so results can
  // be posted for particular commands later.
  for (const char *type : {"KEY_PRESS", "TEXT_PASTE", "SET_STREAM_PROFILE"}) {
    json cmd = {{"type", type}, {"payload", json::object()}};
    ids.push_back(server->op("POST", "/sessions/" + id + "/commands", &cmd).j()["command"]["id"]);
  }
  // wait=0 answers at once, so this test needs no timing bounds.
  Reply first = server->get("/api/customer/remote/commands?after=0&wait=0", token);
  json b = first.j();
  ASSERT_EQ(b["commands"].size(), 3u);
  EXPECT_EQ(b["commands"][0]["type"], "KEY_PRESS");
  EXPECT_EQ(b["commands"][2]["type"], "SET_STREAM_PROFILE");
  int64_t next = b["nextSeq"];
  // The same cursor again: at-least-once after a lost answer.
  EXPECT_EQ(server->get("/api/customer/remote/commands?after=0&wait=0", token).j()["commands"].size(), 3u);
  // Polling from nextSeq returns nothing and leaves nextSeq where it was.
  Reply none = server->get("/api/customer/remote/commands?after=" + std::to_string(next) + "&wait=0", token);
  EXPECT_EQ(none.j()["commands"].size(), 0u);
  EXPECT_EQ(none.j()["nextSeq"], next);
  // A cursor beyond the queue comes back to its end.
  EXPECT_EQ(server->get("/api/customer/remote/commands?after=999&wait=0", token).j()["nextSeq"], next);

  // The second command (TEXT_PASTE) is reported as failed with a message. The operator reads that
  // message back verbatim further down.
  Reply result = server->post("/api/customer/remote/command-result",
                              json{{"commandId", ids[1]}, {"ok", false}, {"message", "텍스트 입력 권한이 없습니다."}}, token);
  EXPECT_EQ(result.status, 200) << result.body;
  // A second result for the same command is refused with 409, so each command records one result.
  Reply twice = server->post("/api/customer/remote/command-result", json{{"commandId", ids[1]}, {"ok", true}}, token);
  EXPECT_EQ(twice.status, 409);
  Reply unknown = server->post("/api/customer/remote/command-result", json{{"commandId", "cmd_nope"}, {"ok", true}}, token);
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.errorCode(), "COMMAND_NOT_FOUND");

  // The operator's view of the command: a result with ok false puts its state at FAILED.
  json seen = server->op("GET", "/sessions/" + id + "/commands/" + ids[1]).j()["command"];
  EXPECT_EQ(seen["state"], "FAILED");
  EXPECT_EQ(seen["result"]["ok"], false);
  EXPECT_EQ(seen["result"]["message"], "텍스트 입력 권한이 없습니다.");
  // No result was posted for the first command, so its result is JSON null.
  EXPECT_EQ(server->op("GET", "/sessions/" + id + "/commands/" + ids[0]).j()["command"]["result"], nullptr);
}

TEST_F(CommandChannel, OperatorWaitsForAResult) {
  json s = server->activeSession();
  std::string token = s["token"], id = s["id"];
  json cmd = {{"type", "MOUSE_BUTTON"}, {"payload", {{"x", 0.1}, {"y", 0.1}, {"button", "LEFT"}}}};
  std::string cid = server->op("POST", "/sessions/" + id + "/commands", &cmd).j()["command"]["id"];
  // The operator's GET with wait=8000 is held until the customer posts a result. It captures by
  // reference, and get() joins it before the locals end.
  auto waiting = std::async(std::launch::async, [&] { return server->op("GET", "/sessions/" + id + "/commands/" + cid + "?wait=8000"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto at = Clock::now();
  server->post("/api/customer/remote/command-result", json{{"commandId", cid}, {"ok", true}, {"message", "완료"}}, token);
  Reply r = waiting.get();
  // The held request must answer within 3 s of the posted result, well short of its 8 s wait.
  EXPECT_LT(msSince(at), 3000);
  EXPECT_EQ(r.j()["command"]["state"], "COMPLETED");
}

TEST_F(CommandChannel, PollParametersAreChecked) {
  json s = server->activeSession();
  // Each query must be refused: a negative cursor, a non-numeric cursor, a non-numeric wait and a
  // fractional cursor.
  for (const char *q : {"after=-1", "after=abc", "wait=soon", "after=1.5"}) {
    Reply r = server->get(std::string("/api/customer/remote/commands?") + q, s["token"]);
    EXPECT_EQ(r.status, 400) << q;
    EXPECT_EQ(r.errorCode(), "INVALID_REQUEST") << q;
  }
}

TEST_F(CommandChannel, CommandsAreCheckedBeforeQueueing) {
  json s = server->activeSession();
  std::string id = s["id"];
  // The bodies are: a lowercase type with a space, a numeric type, a string payload, and no type
  // at all.
  for (json cmd : {json{{"type", "mouse move"}}, json{{"type", 5}}, json{{"type", "MOUSE_MOVE"}, {"payload", "x"}},
                   json::object()}) {
    Reply r = server->op("POST", "/sessions/" + id + "/commands", &cmd);
    EXPECT_EQ(r.status, 400) << cmd;
  }
  json ok = {{"type", "MOUSE_MOVE"}};
  // A valid command sent to an unknown session gets 404. This shows the 400s above came from
  // checking the body.
  EXPECT_EQ(server->op("POST", "/sessions/ses_unknown/commands", &ok).status, 404);
}

// One session's token sees only its own commands.
TEST_F(CommandChannel, SessionsDoNotSeeEachOther) {
  json a = server->activeSession();
  json b = server->activeSession();
  json cmd = {{"type", "KEY_PRESS"}, {"payload", {{"code", "KeyA"}}}};
  // The command is queued for session b only.
  std::string cid = server->op("POST", "/sessions/" + b["id"].get<std::string>() + "/commands", &cmd).j()["command"]["id"];
  EXPECT_EQ(server->get("/api/customer/remote/commands?after=0&wait=0", a["token"]).j()["commands"].size(), 0u);
  // Session a cannot post a result for b's command; it gets the same 404 that an unknown command
  // id gets.
  Reply steal = server->post("/api/customer/remote/command-result", json{{"commandId", cid}, {"ok", true}}, a["token"]);
  EXPECT_EQ(steal.status, 404);
}

}  // namespace

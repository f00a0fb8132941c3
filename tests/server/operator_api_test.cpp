// The operator API: its key, session listing and the pages the installer opens.
#include "server_process.h"

#include <gtest/gtest.h>

using kvtest::json;
using kvtest::Reply;
using kvtest::ServerProcess;

namespace {

// Each test here starts its own server, so the session list starts empty and the size check below
// can expect exactly one.
TEST(OperatorApi, KeyIsRequiredAndChecked) {
  ServerProcess server;
  json body = json::object();
  // An empty token makes send add no Authorization header, so this request carries no key at all.
  Reply none = server.send("POST", "/api/operator/sessions", &body, "");
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.errorCode(), "OPERATOR_KEY_REQUIRED");
  // Adding one character gives a key that is present but wrong, which produces a different error
  // code than a missing key.
  Reply wrong = server.send("GET", "/api/operator/sessions", nullptr, server.operatorKey() + "x");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.errorCode(), "OPERATOR_KEY_INVALID");
  // The key is also accepted in the X-Operator-Key header, not only as the Bearer value that op()
  // sends.
  Reply header = server.send("GET", "/api/operator/sessions", nullptr, "", {{"X-Operator-Key", server.operatorKey()}});
  EXPECT_EQ(header.status, 200);
  // The key never shows in the server's output.
  EXPECT_EQ(server.output().find(server.operatorKey()), std::string::npos);
}

TEST(OperatorApi, SessionsAreListedWithTheirCodeUntilJoined) {
  ServerProcess server;
  json created = server.createSession(json{{"operatorDisplayName", "이상담"}, {"requestedPermissions", {"VIEW_SCREEN"}}});
  json list = server.op("GET", "/sessions").j()["sessions"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["accessCode"], created["accessCode"]);
  EXPECT_EQ(list[0]["status"], "WAITING_CUSTOMER");
  EXPECT_EQ(list[0]["requestedPermissions"], json({"VIEW_SCREEN"}));
  // Joining with the access code moves the session to WAITING_CONSENT, and after that the listing
  // no longer shows the code.
  server.post("/api/customer/join", json{{"code", created["accessCode"]}});
  json after = server.op("GET", "/sessions").j()["sessions"][0];
  EXPECT_FALSE(after.contains("accessCode"));
  EXPECT_EQ(after["status"], "WAITING_CONSENT");
  EXPECT_EQ(server.op("GET", "/sessions/ses_none").status, 404);
}

TEST(OperatorApi, SessionInputIsChecked) {
  ServerProcess server;
  // The bodies are: permissions as a string instead of an array, a lowercase permission name, a
  // numeric display name, and a zero TTL.
  for (json body : {json{{"requestedPermissions", "VIEW_SCREEN"}}, json{{"requestedPermissions", {"view screen"}}},
                    json{{"operatorDisplayName", 7}}, json{{"codeTtlSeconds", 0}}}) {
    Reply r = server.op("POST", "/sessions", &body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.errorCode(), "INVALID_REQUEST") << body;
  }
}

TEST(OperatorApi, PagesAndUnknownPaths) {
  ServerProcess server;
  Reply portal = server.get("/");
  EXPECT_EQ(portal.status, 200);
  EXPECT_NE(portal.body.find("접속번호"), std::string::npos);
  EXPECT_EQ(server.get("/staff").status, 200);
  Reply missing = server.get("/api/customer/nothing");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.errorCode(), "NOT_FOUND");
}

TEST(OperatorApi, PlainHttpServesTheSameApi) {
  ServerProcess server;
  // This is a plain client on the HTTP port. Getting a 400 from the join check, rather than a
  // transport failure, shows this port serves the same API.
  httplib::Client plain("127.0.0.1", server.httpPort());
  auto r = plain.Post("/api/customer/join", "{\"code\":\"12\"}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

}  // namespace

// POS devices: registration, presence, an operator's session assigned through the device
// heartbeat, renaming, revocation and unregistering.
#include "server_process.h"

#include <gtest/gtest.h>

using kvtest::json;
using kvtest::Reply;
using kvtest::ServerProcess;

namespace {

// Builds a full self-register body. Tests change the installId, store and device name, then edit
// single fields to reach each input check.
json registration(const std::string &installId, const std::string &store = "카벨로마트 역삼점",
                  const std::string &name = "카운터 1 POS") {
  return json{{"deviceName", name},
              {"storeName", store},
              {"machineName", "POS-01"},
              {"platform", "Microsoft Windows NT 6.1.7601 Service Pack 1"},
              {"agentVersion", "0.5.10.17"},
              {"screen", {{"left", 0}, {"top", 0}, {"width", 1024}, {"height", 768}}},
              {"installId", installId},
              {"alwaysOnConsent", true}};
}

TEST(PosDevice, RegistrationAssignmentAndRevocation) {
  ServerProcess server;
  Reply reg = server.post("/api/agent/self-register", registration("install-aaa"));
  ASSERT_EQ(reg.status, 200) << reg.body;
  json r = reg.j();
  std::string deviceToken = r["token"], deviceId = r["device"]["id"];
  EXPECT_GE(deviceToken.size(), 43u);
  EXPECT_EQ(r["device"]["storeName"], "카벨로마트 역삼점");
  EXPECT_EQ(r["device"]["deviceName"], "카운터 1 POS");
  // The first registration of install-aaa is neither recovered nor reregistered.
  EXPECT_EQ(r["recovered"], false);
  EXPECT_EQ(r["reregistered"], false);

  // The heartbeat sends the registration metadata without installId and alwaysOnConsent. The
  // device is known by its token.
  json meta = registration("");
  meta.erase("installId");
  meta.erase("alwaysOnConsent");
  Reply hb = server.post("/api/agent/heartbeat", meta, deviceToken);
  ASSERT_EQ(hb.status, 200) << hb.body;
  EXPECT_EQ(hb.j()["device"]["id"], deviceId);
  // No session has been opened yet, so the heartbeat carries no assignment.
  EXPECT_TRUE(hb.j()["assignment"].is_null());
  json devices = server.op("GET", "/devices").j()["devices"];
  ASSERT_EQ(devices.size(), 1u);
  // After a heartbeat the device is listed as online, with the metadata it reported kept under
  // reported.
  EXPECT_EQ(devices[0]["online"], true);
  EXPECT_EQ(devices[0]["reported"]["machineName"], "POS-01");

  // The operator renames the device: the next heartbeat carries the new names.
  json rename = {{"storeName", "카벨로마트 선릉점"}};
  ASSERT_EQ(server.op("PATCH", "/devices/" + deviceId, &rename).status, 200);
  EXPECT_EQ(server.post("/api/agent/heartbeat", meta, deviceToken).j()["device"]["storeName"], "카벨로마트 선릉점");

  // An operator opens a session: the heartbeat hands over the customer token and session.
  json open = {{"operatorDisplayName", "박상담"}, {"requestedPermissions", {"VIEW_SCREEN", "CONTROL_INPUT"}}};
  Reply opened = server.op("POST", "/devices/" + deviceId + "/sessions", &open);
  ASSERT_EQ(opened.status, 201) << opened.body;
  std::string sessionId = opened.j()["session"]["id"];
  // A second open while a session is still open is refused with 409.
  EXPECT_EQ(server.op("POST", "/devices/" + deviceId + "/sessions", &open).status, 409);
  // The next heartbeat hands over a customer token and a session that is already ACTIVE, with no
  // join or consent step like the one activeSession goes through. The session also carries the
  // renamed store and the device name as customerLabel.
  json assignment = server.post("/api/agent/heartbeat", meta, deviceToken).j()["assignment"];
  ASSERT_TRUE(assignment.is_object());
  std::string customerToken = assignment["token"];
  EXPECT_EQ(assignment["session"]["id"], sessionId);
  EXPECT_EQ(assignment["session"]["status"], "ACTIVE");
  EXPECT_EQ(assignment["session"]["operatorDisplayName"], "박상담");
  EXPECT_EQ(assignment["session"]["storeName"], "카벨로마트 선릉점");
  EXPECT_EQ(assignment["session"]["customerLabel"], "카운터 1 POS");
  // Handed out again while the session is open, in case an answer was lost.
  EXPECT_EQ(server.post("/api/agent/heartbeat", meta, deviceToken).j()["assignment"]["token"], customerToken);

  // The POS agent runs the session engine with the assigned token.
  Reply sessionBeat = server.post("/api/customer/remote/heartbeat", json{{"deviceName", "카운터 1 POS"}}, customerToken);
  ASSERT_EQ(sessionBeat.status, 200);
  EXPECT_EQ(sessionBeat.j()["session"]["status"], "ACTIVE");

  // Revocation: the device token dies, the open session is cancelled.
  ASSERT_EQ(server.op("POST", "/devices/" + deviceId + "/revoke").status, 200);
  // The old device token is now refused, yet the error body still carries a message for the agent
  // to show.
  Reply revoked = server.post("/api/agent/heartbeat", meta, deviceToken);
  EXPECT_EQ(revoked.status, 401);
  EXPECT_EQ(revoked.errorCode(), "DEVICE_TOKEN_INVALID");
  EXPECT_FALSE(revoked.j()["error"]["message"].get<std::string>().empty());
  EXPECT_EQ(server.post("/api/customer/remote/heartbeat", json::object(), customerToken).j()["session"]["status"],
            "CANCELLED");

  // The same installation registers again: same device, new token, reported as coming back.
  Reply again = server.post("/api/agent/self-register", registration("install-aaa"));
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.j()["device"]["id"], deviceId);
  EXPECT_EQ(again.j()["recovered"], true);
  EXPECT_EQ(again.j()["reregistered"], true);
  EXPECT_NE(again.j()["token"], deviceToken);
  EXPECT_EQ(server.post("/api/agent/heartbeat", meta, again.j()["token"]).status, 200);
}

TEST(PosDevice, RegisteredInstallationIsRecoveredAndOldTokenDies) {
  ServerProcess server;
  json first = server.post("/api/agent/self-register", registration("install-bbb")).j();
  // A second registration with no revoke in between is recovered but not reregistered. The names
  // come from the new body, and the first token stops working.
  json second = server.post("/api/agent/self-register", registration("install-bbb", "새 가맹점", "새 POS")).j();
  EXPECT_EQ(second["device"]["id"], first["device"]["id"]);
  EXPECT_EQ(second["recovered"], true);
  EXPECT_EQ(second["reregistered"], false);
  EXPECT_EQ(second["device"]["storeName"], "새 가맹점");
  EXPECT_EQ(server.post("/api/agent/heartbeat", json::object(), first["token"]).status, 401);
  EXPECT_EQ(server.post("/api/agent/heartbeat", json::object(), second["token"]).status, 200);
  // Another installation is another device.
  json other = server.post("/api/agent/self-register", registration("install-ccc")).j();
  EXPECT_NE(other["device"]["id"], first["device"]["id"]);
  EXPECT_EQ(other["recovered"], false);
}

TEST(PosDevice, UnregisterEndsTokenAndOpenSession) {
  ServerProcess server;
  json reg = server.post("/api/agent/self-register", registration("install-ddd")).j();
  std::string token = reg["token"], id = reg["device"]["id"];
  json open = json::object();
  // An empty body opens a session with the server's defaults.
  std::string sessionId = server.op("POST", "/devices/" + id + "/sessions", &open).j()["session"]["id"];
  // The agent unregisters itself using only its device token.
  ASSERT_EQ(server.post("/api/agent/unregister", json::object(), token).status, 200);
  EXPECT_EQ(server.post("/api/agent/heartbeat", json::object(), token).errorCode(), "DEVICE_TOKEN_INVALID");
  EXPECT_EQ(server.op("GET", "/sessions/" + sessionId).j()["session"]["status"], "CANCELLED");
  json body = json::object();
  EXPECT_EQ(server.op("POST", "/devices/" + id + "/sessions", &body).errorCode(), "DEVICE_NOT_REGISTERED");
}

TEST(PosDevice, RegistrationInputIsChecked) {
  ServerProcess server;
  struct Case {
    json body;
    const char *code;
  };
  // A store name of only spaces counts as missing.
  json noStore = registration("i1", "  ");
  json noName = registration("i1", "가게", "");
  json noConsent = registration("i1");
  // Consent set to false is a missing consent, while the string "true" is a type error. Only the
  // boolean true passes.
  noConsent["alwaysOnConsent"] = false;
  json stringConsent = registration("i1");
  stringConsent["alwaysOnConsent"] = "true";
  json badScreen = registration("i1");
  // The screen has a non-numeric width and no other fields.
  badScreen["screen"] = {{"width", "wide"}};
  const Case cases[] = {{noStore, "STORE_NAME_REQUIRED"},
                        {noName, "DEVICE_NAME_REQUIRED"},
                        {noConsent, "CONSENT_REQUIRED"},
                        {stringConsent, "INVALID_REQUEST"},
                        {badScreen, "INVALID_REQUEST"}};
  for (const auto &c : cases) {
    Reply r = server.post("/api/agent/self-register", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(r.errorCode(), c.code) << c.body;
  }
  // No token gives DEVICE_TOKEN_REQUIRED, and an unknown token gives DEVICE_TOKEN_INVALID.
  Reply none = server.post("/api/agent/heartbeat", json::object());
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(none.errorCode(), "DEVICE_TOKEN_REQUIRED");
  EXPECT_EQ(server.post("/api/agent/unregister", json::object(), "made-up-token").errorCode(), "DEVICE_TOKEN_INVALID");
  // None of the refused registrations created a device, even though they all used installId i1.
  EXPECT_EQ(server.op("GET", "/devices").j()["devices"].size(), 0u);
}

}  // namespace

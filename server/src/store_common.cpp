/*
 * Shared store helpers: epoch-millisecond timestamps and their ISO rendering, the set of closed
 * statuses, and the JSON views of sessions, devices, transfers and commands. A timestamp of 0
 * means unset and renders as an empty string. setStatus and close change a session's status; both
 * end by waking all three of the session's condition variables so pending long polls return at
 * once. close also drops the access code, assignment token, file requests, the frame and outgoing
 * file contents, and detaches the device.
 */
#include "store.h"

#include "api_error.h"
#include "fields.h"

#include <ctime>

namespace kvs {

int64_t nowMillis() {
  // Wall-clock time, used for displayed timestamps; expiry deadlines such as codeExpires use
  // steady time instead.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string isoTime(int64_t millis) {
  // Zero or negative means unset. isoTime(1500) gives secs 1 and ms 500, which prints
  // "1970-01-01T00:00:01.500Z".
  if (millis <= 0) return "";
  std::time_t secs = static_cast<std::time_t>(millis / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis % 1000));
  return buf;
}

bool isClosedStatus(const std::string &s) {
  // Only these four statuses count as closed. close does nothing for a session already in one of
  // them.
  return s == "COMPLETED" || s == "CANCELLED" || s == "REJECTED" || s == "EXPIRED";
}

bool Session::has(const std::string &perm) const {
  for (const auto &p : permissions)
    if (p == perm) return true;
  return false;
}

json Store::sessionForAgent(const Session &s) const {
  // Only what the agent of this very session needs to show and decide.
  return json{{"id", s.id},
              {"status", s.status},
              {"operatorDisplayName", s.operatorDisplayName},
              {"storeName", s.storeName},
              {"customerLabel", s.customerLabel},
              {"requestedPermissions", s.permissions}};
}

// The operator view adds to the agent view. The access code appears only while it is still set,
// and close clears it.
json Store::sessionForOperator(const Session &s) const {
  json j = sessionForAgent(s);
  j["kind"] = s.kind;
  if (!s.deviceId.empty()) j["deviceId"] = s.deviceId;
  if (!s.accessCode.empty()) {
    j["accessCode"] = s.accessCode;
    j["accessCodeExpiresAt"] = isoTime(s.codeExpiresAt);
  }
  j["createdAt"] = isoTime(s.createdAt);
  j["joinedAt"] = isoTime(s.joinedAt);
  j["activatedAt"] = isoTime(s.activatedAt);
  j["closedAt"] = isoTime(s.closedAt);
  j["closeReason"] = s.closeReason;
  j["closedBy"] = s.closedBy;
  j["agent"] = s.agent;
  j["lastHeartbeatAt"] = isoTime(s.lastHeartbeatAt);
  j["agentDisconnected"] = s.agentDisconnected;
  j["lastCommandSeq"] = s.lastSeq;
  j["queuedCommands"] = s.undelivered;
  // Frame metadata only, never the bytes. The field is null before the first frame and after close
  // has released it.
  if (s.frame.jpeg) {
    j["frame"] = json{{"seq", s.frame.seq},
                      {"bytes", s.frame.jpeg->size()},
                      {"left", s.frame.left},
                      {"top", s.frame.top},
                      {"width", s.frame.width},
                      {"height", s.frame.height},
                      {"capturedAt", s.frame.capturedAt},
                      {"receivedAt", isoTime(s.frame.receivedAt)}};
  } else {
    j["frame"] = nullptr;
  }
  return j;
}

json Store::deviceJson(const Device &d) const {
  int64_t now = nowMillis();
  return json{{"id", d.id},
              {"storeName", d.storeName},
              {"deviceName", d.deviceName},
              {"state", d.state},
              {"online", d.state == "REGISTERED" && d.lastSeenAt > 0 &&
                             now - d.lastSeenAt <= int64_t(m_limits.deviceOnlineSeconds) * 1000},
              {"registeredAt", isoTime(d.registeredAt)},
              {"lastSeenAt", isoTime(d.lastSeenAt)},
              {"reported", d.reported},
              {"openSessionId", d.openSessionId}};
}

json Store::transferJson(const Transfer &t) {
  json j{{"id", t.id},
         {"direction", t.direction},
         {"status", t.status},
         {"filename", t.filename},
         {"mimeType", t.mimeType},
         {"sizeBytes", t.sizeBytes},
         {"sha256", t.sha256},
         {"createdAt", isoTime(t.createdAt)},
         {"updatedAt", isoTime(t.updatedAt)}};
  if (!t.requestId.empty()) j["requestId"] = t.requestId;
  return j;
}

json Store::commandJson(const Command &c) {
  json j{{"id", c.id},
         {"seq", c.seq},
         {"type", c.type},
         {"payload", c.payload},
         {"state", c.state},
         {"createdAt", isoTime(c.createdAt)},
         {"deliveredAt", isoTime(c.deliveredAt)},
         {"completedAt", isoTime(c.completedAt)}};
  // Only finished commands carry a result, and ok is true just for COMPLETED; QUEUED and DELIVERED
  // show null.
  if (c.state == "COMPLETED" || c.state == "FAILED")
    j["result"] = json{{"ok", c.state == "COMPLETED"}, {"message", c.message}};
  else
    j["result"] = nullptr;
  return j;
}

void Store::setStatus(Session &s, const std::string &status) {
  // An unchanged status wakes no one. activatedAt keeps the first time the session became ACTIVE.
  if (s.status == status) return;
  s.status = status;
  if (status == "ACTIVE" && s.activatedAt == 0) s.activatedAt = nowMillis();
  // A status change must reach a waiting poll now, not after its wait runs out.
  s.commandsCv.notify_all();
  s.frameCv.notify_all();
  s.resultCv.notify_all();
}

void Store::close(Session &s, const std::string &status, const std::string &reason, const std::string &by) {
  // The first close wins; a later close keeps the original reason, closer and time.
  if (isClosedStatus(s.status)) return;
  s.closeReason = reason;
  s.closedBy = by;
  s.closedAt = nowMillis();
  if (!s.accessCode.empty()) {
    m_sessionByCode.erase(s.accessCode);
    s.accessCode.clear();
  }
  s.assignmentToken.clear();
  s.fileRequests.clear();
  // What nobody may fetch any more is let go now; customer files stay for the operator.
  s.frame.jpeg.reset();
  for (auto &t : s.transfers)
    if (t.direction == "OPERATOR_TO_CUSTOMER") t.content.reset();
  // The device is detached only if it still points at this session, so a newer session on it is
  // left alone.
  if (!s.deviceId.empty()) {
    auto it = m_devices.find(s.deviceId);
    if (it != m_devices.end() && it->second.openSessionId == s.id) it->second.openSessionId.clear();
  }
  // The status changes last, so woken waiters already find the cleared fields.
  setStatus(s, status);
}

void Store::shutdown() {
  std::lock_guard<std::mutex> lk(m_mutex);
  // The flag is set under m_mutex before any notify.
  m_stopping = true;
  for (auto &kv : m_sessions) {
    kv.second->commandsCv.notify_all();
    kv.second->resultCv.notify_all();
    kv.second->frameCv.notify_all();
  }
}

}  // namespace kvs

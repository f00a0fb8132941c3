// POS devices: self-registration, presence, assignment of operator sessions, revocation.
#include "api_error.h"
#include "crypto.h"
#include "fields.h"
#include "store.h"

namespace kvs {

// Declared here and defined in the sessions file as a pass-through to the report filter there, so
// device registration and heartbeat store the same checked subset of agent-reported fields.
json agentReportForDevices(const json &body);

// Every caller here takes m_mutex first. An unknown id throws a 404 instead of returning null, so
// callers can use the reference directly.
Device &Store::byDeviceId(const std::string &id) {
  auto it = m_devices.find(id);
  if (it == m_devices.end()) throw ApiError(404, "DEVICE_NOT_FOUND", msg::kDeviceNotFound);
  return it->second;
}

// Resolves a device from the hash of its bearer token. The index yields the device id, and the
// device must still be REGISTERED and hold that same hash, compared in constant time. An unknown
// hash and a revoked or unregistered device get the identical 401 code and message.
Device &Store::byDeviceToken(const std::string &tokenHash) {
  auto it = m_deviceByToken.find(tokenHash);
  if (it == m_deviceByToken.end()) throw ApiError(401, "DEVICE_TOKEN_INVALID", msg::kDeviceTokenInvalid);
  // at() rather than operator[] because an index entry is expected to name an existing device; a
  // dangling entry throws instead of creating an empty device.
  Device &d = m_devices.at(it->second);
  if (d.state != "REGISTERED" || !constantTimeEquals(d.tokenHash, tokenHash))
    throw ApiError(401, "DEVICE_TOKEN_INVALID", msg::kDeviceTokenInvalid);
  return d;
}

// Only validates: it takes the lock, and the looked-up device is discarded, so the call either
// returns silently or throws the 401.
void Store::checkDeviceToken(const std::string &tokenHash) {
  std::lock_guard<std::mutex> lk(m_mutex);
  byDeviceToken(tokenHash);
}

// All field parsing and checks come before the lock, so a malformed request is refused without
// holding m_mutex.
RegisterResult Store::selfRegister(const json &body) {
  // The report is filtered first; a bad reported field, such as a non-object screen, throws before
  // anything is stored.
  json report = agentReportForDevices(body);
  std::string store = trim(strField(body, "storeName", 100));
  std::string name = trim(strField(body, "deviceName", 100));
  std::string installId = trim(strField(body, "installId", 128));
  if (store.empty()) throw ApiError(400, "STORE_NAME_REQUIRED", msg::kStoreNameRequired);
  if (name.empty()) throw ApiError(400, "DEVICE_NAME_REQUIRED", msg::kDeviceNameRequired);
  // Anything other than an explicit true, including an absent field, is refused.
  if (optBool(body, "alwaysOnConsent") != std::optional<bool>(true))
    throw ApiError(400, "CONSENT_REQUIRED", msg::kConsentRequired);

  std::lock_guard<std::mutex> lk(m_mutex);
  RegisterResult r;
  Device *d = nullptr;
  // An empty installId never matches, so each registration without one creates a new device.
  if (!installId.empty()) {
    auto it = m_deviceByInstall.find(installId);
    if (it != m_deviceByInstall.end()) d = &m_devices.at(it->second);
  }
  if (d) {
    // The same installation again: the device keeps its id and history. "reregistered" means
    // it had left (unregistered or revoked) and comes back.
    r.recovered = true;
    r.reregistered = d->state != "REGISTERED";
    // The old token stops working here: its index entry is erased before a new hash replaces it
    // below.
    if (!d->tokenHash.empty()) m_deviceByToken.erase(d->tokenHash);
  } else {
    // The limit counts every stored device, including unregistered and revoked ones, because no
    // method here erases from m_devices.
    if (m_devices.size() >= m_limits.maxDevices) throw ApiError(503, "TOO_MANY_DEVICES", msg::kTooManyDevices);
    Device nd;
    nd.id = "dev_" + randomHex(8);
    nd.installId = installId;
    // The id is copied out because nd is copied into the map, and d must point at the map's
    // element, not at the local.
    std::string id = nd.id;
    d = &(m_devices[id] = nd);
    if (!installId.empty()) m_deviceByInstall[installId] = id;
  }
  // NB: only the hash of the device token is kept; the token itself leaves in this answer once.
  r.token = randomToken();
  // New and returning devices both get a fresh token. The index is keyed by the hash, so
  // byDeviceToken must be given the hash of the presented token.
  d->tokenHash = sha256Raw(r.token);
  m_deviceByToken[d->tokenHash] = d->id;
  d->state = "REGISTERED";
  d->storeName = store;
  d->deviceName = name;
  d->reported = report;
  d->registeredAt = nowMillis();
  r.device = json{{"id", d->id}, {"storeName", d->storeName}, {"deviceName", d->deviceName}};
  return r;
}

// Also delivers operator sessions. Besides storing the report and lastSeenAt, it hands over the
// open session's assignment token while that session is not closed, and it does so again on every
// beat.
json Store::deviceHeartbeat(const std::string &tokenHash, const json &body) {
  json report = agentReportForDevices(body);
  std::lock_guard<std::mutex> lk(m_mutex);
  Device &d = byDeviceToken(tokenHash);
  d.reported = report;
  d.lastSeenAt = nowMillis();
  json out{{"device", json{{"id", d.id}, {"storeName", d.storeName}, {"deviceName", d.deviceName}}}};
  // The assignment key is always present in the answer, null when there is nothing to hand over.
  out["assignment"] = nullptr;
  if (!d.openSessionId.empty()) {
    // at() throws if openSessionId names a session that is no longer in m_sessions.
    auto s = m_sessions.at(d.openSessionId);
    if (!isClosedStatus(s->status) && !s->assignmentToken.empty())
      out["assignment"] = json{{"token", s->assignmentToken}, {"session", sessionForAgent(*s)}};
  }
  return out;
}

// The device leaves using its own token. An open operator session is cancelled first, with DEVICE
// as the actor. The record and its installId stay, so a later selfRegister with the same installId
// recovers it with reregistered set.
json Store::unregister(const std::string &tokenHash) {
  std::lock_guard<std::mutex> lk(m_mutex);
  Device &d = byDeviceToken(tokenHash);
  if (!d.openSessionId.empty())
    close(*m_sessions.at(d.openSessionId), "CANCELLED", "POS 등록 해제로 원격지원을 종료함", "DEVICE");
  // The erase must come before clear(), since the index is keyed by the hash about to be emptied.
  m_deviceByToken.erase(d.tokenHash);
  d.tokenHash.clear();
  d.state = "UNREGISTERED";
  return json{{"ok", true}};
}

// Opens a session on a registered, idle device. There is no access code or consent step: the
// session is ACTIVE at once, and its assignment token reaches the device through deviceHeartbeat.
json Store::openDeviceSession(const std::string &deviceId, const json &body) {
  std::string op = trim(strField(body, "operatorDisplayName", 60));
  auto perms = optNameList(body, "requestedPermissions", 32);
  std::lock_guard<std::mutex> lk(m_mutex);
  Device &d = byDeviceId(deviceId);
  if (d.state != "REGISTERED") throw ApiError(409, "DEVICE_NOT_REGISTERED", msg::kDeviceNotRegistered);
  // One session per device: openSessionId must be empty, and it is set at the end of this method.
  if (!d.openSessionId.empty()) throw ApiError(409, "DEVICE_BUSY", msg::kDeviceBusy);
  auto s = std::make_shared<Session>();
  s->id = "ses_" + randomHex(12);
  s->kind = "POS";
  s->operatorDisplayName = op.empty() ? "상담원" : op;
  s->storeName = d.storeName;
  s->customerLabel = d.deviceName;
  s->deviceId = d.id;
  // Requested permissions keep their first-seen order with repeats dropped. For example,
  // VIEW_SCREEN, VIEW_SCREEN, CONTROL_INPUT becomes VIEW_SCREEN, CONTROL_INPUT.
  if (perms) {
    for (const auto &p : *perms) {
      bool dup = false;
      for (const auto &q : s->permissions) dup = dup || q == p;
      if (!dup) s->permissions.push_back(p);
    }
  } else {
    s->permissions = {"VIEW_SCREEN", "CONTROL_INPUT", "CLIPBOARD_TEXT", "SEND_FILES", "RECEIVE_FILES"};
  }
  s->createdAt = nowMillis();
  // The POS user consented to operator sessions at registration: the session starts active.
  s->status = "ACTIVE";
  s->activatedAt = s->createdAt;
  // NB: the assignment token stays readable in memory while the session is open, because the
  // device heartbeat must be able to hand it over again after a lost answer; it is cleared on close.
  s->assignmentToken = randomToken();
  // Only the hash is indexed, so the device's agent is resolved by byToken exactly like a customer
  // after join.
  s->tokenHash = sha256Raw(s->assignmentToken);
  m_sessionByToken[s->tokenHash] = s->id;
  m_sessions[s->id] = s;
  // Marks the device busy; a further openDeviceSession gets DEVICE_BUSY until this id is cleared.
  d.openSessionId = s->id;
  return json{{"session", sessionForOperator(*s)}};
}

// Lists every stored device whatever its state.
json Store::listDevices() {
  std::lock_guard<std::mutex> lk(m_mutex);
  json arr = json::array();
  for (auto &kv : m_devices) arr.push_back(deviceJson(kv.second));
  return json{{"devices", arr}};
}

// Partial update: each name changes only if its field is present. Both present fields are checked
// before the lock, so a request with one bad name changes neither.
json Store::renameDevice(const std::string &id, const json &body) {
  auto store = optString(body, "storeName", 100);
  auto name = optString(body, "deviceName", 100);
  if (store && trim(*store).empty()) invalidField("storeName");
  if (name && trim(*name).empty()) invalidField("deviceName");
  std::lock_guard<std::mutex> lk(m_mutex);
  Device &d = byDeviceId(id);
  if (store) d.storeName = trim(*store);
  if (name) d.deviceName = trim(*name);
  return json{{"device", deviceJson(d)}};
}

// Closes any open session and voids the token. The state becomes REVOKED only from REGISTERED, so
// an UNREGISTERED device keeps its state, and a repeated call just returns the device.
json Store::revokeDevice(const std::string &id) {
  std::lock_guard<std::mutex> lk(m_mutex);
  Device &d = byDeviceId(id);
  if (!d.openSessionId.empty())
    close(*m_sessions.at(d.openSessionId), "CANCELLED", "장비 등록이 해지되어 원격지원을 종료함", "OPERATOR");
  // Guarded because an unregistered or already revoked device has an empty hash.
  if (!d.tokenHash.empty()) m_deviceByToken.erase(d.tokenHash);
  d.tokenHash.clear();
  if (d.state == "REGISTERED") d.state = "REVOKED";
  return json{{"device", deviceJson(d)}};
}

}  // namespace kvs

// Sessions: creation by the operator, the customer's join and consent, heartbeat, pause
// and end, frames and the command queue.
#include "api_error.h"
#include "crypto.h"
#include "fields.h"
#include "store.h"

namespace kvs {

namespace {

// Used when a create request has no requestedPermissions; openDeviceSession writes the same five
// names inline.
const std::vector<std::string> kDefaultPermissions = {"VIEW_SCREEN", "CONTROL_INPUT", "CLIPBOARD_TEXT",
                                                      "SEND_FILES", "RECEIVE_FILES"};

// Keeps the first occurrence of each name in request order; each name is compared with those
// already kept, at most 32 of them.
std::vector<std::string> permissionsFrom(const json &body) {
  auto perms = optNameList(body, "requestedPermissions", 32);
  if (!perms) return kDefaultPermissions;
  std::vector<std::string> out;
  for (const auto &p : *perms) {
    bool dup = false;
    for (const auto &q : out) dup = dup || q == p;
    if (!dup) out.push_back(p);
  }
  return out;
}

// The members a heartbeat or registration may report, each checked; anything else is dropped.
json agentReport(const json &body) {
  json r = json::object();
  for (const char *k : {"agentVersion", "deviceName", "storeName"})
    if (auto v = optString(body, k, 100)) r[k] = *v;
  for (const char *k : {"platform", "machineName"})
    if (auto v = optString(body, k, 256)) r[k] = *v;
  if (auto v = optString(body, "lastError", 2000, true)) r["lastError"] = *v;
  if (auto v = optInt(body, "captureIntervalMs", 0, 600000)) r["captureIntervalMs"] = *v;
  if (auto v = optNameList(body, "capabilities", 64)) r["capabilities"] = *v;
  // An absent or null screen is skipped; any other non-object fails the whole request. Each
  // coordinate goes through optInt with bounds of plus or minus 1,000,000, and an object with none
  // of them is stored as an empty screen.
  auto it = body.find("screen");
  if (it != body.end() && !it->is_null()) {
    if (!it->is_object()) invalidField("screen");
    json screen = json::object();
    for (const char *k : {"left", "top", "width", "height"})
      if (auto v = optInt(*it, k, -1000000, 1000000)) screen[k] = *v;
    r["screen"] = screen;
  }
  return r;
}

}  // namespace

// Not in the anonymous namespace, so the devices code can reach the same filter.
json agentReportForDevices(const json &body) { return agentReport(body); }

// Callers hold m_mutex. The shared_ptr keeps the session alive for a waiting caller even if
// expireCodes erases it from m_sessions meanwhile.
std::shared_ptr<Session> Store::bySessionId(const std::string &id) {
  auto it = m_sessions.find(id);
  if (it == m_sessions.end()) throw ApiError(404, "SESSION_NOT_FOUND", msg::kSessionNotFound);
  return it->second;
}

// Status is not checked, so a closed session still resolves. sessionHeartbeat, disconnect, end and
// pollCommands rely on this to answer after close.
std::shared_ptr<Session> Store::byToken(const std::string &tokenHash) {
  auto it = m_sessionByToken.find(tokenHash);
  if (it == m_sessionByToken.end()) throw ApiError(401, "CUSTOMER_TOKEN_INVALID", msg::kCustomerTokenInvalid);
  auto s = m_sessions.at(it->second);
  // The map lookup found the entry; the stored hash is compared again in constant time so no
  // path compares secrets byte by byte.
  if (!constantTimeEquals(s->tokenHash, tokenHash))
    throw ApiError(401, "CUSTOMER_TOKEN_INVALID", msg::kCustomerTokenInvalid);
  return s;
}

void Store::checkCustomerToken(const std::string &tokenHash) {
  std::lock_guard<std::mutex> lk(m_mutex);
  byToken(tokenHash);
}

// For calls that act on a live session: a closed one gets 410.
std::shared_ptr<Session> Store::openByToken(const std::string &tokenHash) {
  auto s = byToken(tokenHash);
  if (isClosedStatus(s->status)) throw ApiError(410, "SESSION_ENDED", msg::kSessionEnded);
  return s;
}

// Housekeeping, run under the lock by create, list, get and join. It expires access codes, then
// drops closed sessions past the retention time.
void Store::expireCodes() {
  // Code expiry compares against steady_clock, while retention compares wall-clock milliseconds
  // with closedAt.
  auto now = std::chrono::steady_clock::now();
  for (auto it = m_sessionByCode.begin(); it != m_sessionByCode.end();) {
    auto s = m_sessions.at(it->second);
    if (s->codeExpires <= now) {
      s->accessCode.clear();
      it = m_sessionByCode.erase(it);
      // Every expired code is removed, but only a session still WAITING_CUSTOMER is closed as
      // EXPIRED.
      if (s->status == "WAITING_CUSTOMER") close(*s, "EXPIRED", "접속번호 유효시간이 지났습니다.", "SERVER");
    } else {
      ++it;
    }
  }
  // For example, a retention of 3600 s at now = 10,000,000 ms gives a cutoff of 6,400,000, so a
  // session closed at 6,000,000 is dropped.
  int64_t cutoff = nowMillis() - int64_t(m_limits.closedRetentionSeconds) * 1000;
  for (auto it = m_sessions.begin(); it != m_sessions.end();) {
    const Session &s = *it->second;
    if (isClosedStatus(s.status) && s.closedAt < cutoff) {
      // The token index entry goes with the session, so no index entry names a missing session.
      if (!s.tokenHash.empty()) m_sessionByToken.erase(s.tokenHash);
      it = m_sessions.erase(it);  // waiters hold their own reference
    } else {
      ++it;
    }
  }
}

// The customer later joins with the six-digit access code returned here.
json Store::createCustomerSession(const json &body) {
  std::string op = trim(strField(body, "operatorDisplayName", 60));
  std::string store = trim(strField(body, "storeName", 100));
  std::string label = trim(strField(body, "customerLabel", 100));
  auto perms = permissionsFrom(body);
  int ttl = m_limits.codeTtlSeconds;
  // An explicit codeTtlSeconds, read by optInt with bounds 1..86400, replaces the configured
  // default.
  if (auto v = optInt(body, "codeTtlSeconds", 1, 86400)) ttl = static_cast<int>(*v);

  std::lock_guard<std::mutex> lk(m_mutex);
  // Expiring first frees old codes before the count check and the collision loop.
  expireCodes();
  // join accepts only six decimal digits, a space of 1,000,000 codes. Stopping above 500,000 live
  // codes keeps the redraw loop below from running long.
  if (m_sessionByCode.size() > 500000) throw ApiError(503, "CODES_EXHAUSTED", msg::kInternal);
  auto s = std::make_shared<Session>();
  s->id = "ses_" + randomHex(12);
  s->kind = "CUSTOMER";
  s->status = "WAITING_CUSTOMER";
  s->operatorDisplayName = op.empty() ? "상담원" : op;
  s->storeName = store;
  s->customerLabel = label;
  s->permissions = perms;
  s->createdAt = nowMillis();
  // Redraws on a collision, so each live code maps to exactly one session.
  do {
    s->accessCode = randomSixDigits();
  } while (m_sessionByCode.count(s->accessCode));
  // Two forms of the same expiry: the steady time drives expireCodes, and the millisecond time is
  // shown to the operator as an ISO time.
  s->codeExpires = std::chrono::steady_clock::now() + std::chrono::seconds(ttl);
  s->codeExpiresAt = s->createdAt + int64_t(ttl) * 1000;
  m_sessionByCode[s->accessCode] = s->id;
  m_sessions[s->id] = s;
  json out{{"session", sessionForOperator(*s)}, {"accessCode", s->accessCode},
           {"accessCodeExpiresAt", isoTime(s->codeExpiresAt)}};
  return out;
}

// Runs expireCodes first so the listed statuses include codes that just expired.
json Store::listSessions() {
  std::lock_guard<std::mutex> lk(m_mutex);
  expireCodes();
  json arr = json::array();
  for (auto &kv : m_sessions) arr.push_back(sessionForOperator(*kv.second));
  return json{{"sessions", arr}};
}

json Store::getSession(const std::string &id) {
  std::lock_guard<std::mutex> lk(m_mutex);
  expireCodes();
  return json{{"session", sessionForOperator(*bySessionId(id))}};
}

// Toggles between ACTIVE and PAUSED; asking for the state already in force is accepted.
json Store::setPausedByOperator(const std::string &id, bool pause) {
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = bySessionId(id);
  if (isClosedStatus(s->status)) throw ApiError(410, "SESSION_ENDED", msg::kSessionEnded);
  if (s->status != "ACTIVE" && s->status != "PAUSED")
    throw ApiError(409, "SESSION_NOT_ACTIVE", msg::kSessionNotActive);
  setStatus(*s, pause ? "PAUSED" : "ACTIVE");
  return json{{"session", sessionForOperator(*s)}};
}

// Repeatable: an already closed session is returned unchanged.
json Store::endByOperator(const std::string &id, const std::string &reason) {
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = bySessionId(id);
  if (!isClosedStatus(s->status)) {
    // A session nobody joined yet is withdrawn rather than completed.
    bool started = s->status == "ACTIVE" || s->status == "PAUSED";
    close(*s, started ? "COMPLETED" : "CANCELLED", reason.empty() ? "상담원이 원격지원을 종료함" : reason,
          "OPERATOR");
  }
  return json{{"session", sessionForOperator(*s)}};
}

// Sliding window of failure times per address. Times older than the window are popped first. If
// joinMaxFailures or more remain, the caller must wait until the oldest leaves. For example, with
// a 60 s window and the oldest failure 45 s ago, the truncated 15 s plus 1 gives Retry-After 16.
void Store::checkJoinRate(const std::string &addr, SteadyTime now) {
  auto it = m_joinFailures.find(addr);
  if (it == m_joinFailures.end()) return;
  auto &q = it->second;
  auto window = std::chrono::seconds(m_limits.joinWindowSeconds);
  while (!q.empty() && q.front() + window <= now) q.pop_front();
  if (q.empty()) {
    m_joinFailures.erase(it);
    return;
  }
  if (q.size() >= size_t(m_limits.joinMaxFailures)) {
    auto retry = std::chrono::duration_cast<std::chrono::seconds>(q.front() + window - now).count() + 1;
    ApiError e(429, "JOIN_RATE_LIMITED", msg::kJoinRateLimited);
    e.retryAfterSeconds = static_cast<int>(retry);
    throw e;
  }
}

// Only failures are recorded; a successful join does not reset the address's count.
void Store::noteJoinFailure(const std::string &addr, SteadyTime now) {
  // Clearing drops every address's history at once, in exchange for bounded memory.
  if (m_joinFailures.size() > 100000) m_joinFailures.clear();  // bound memory under a flood
  m_joinFailures[addr].push_back(now);
}

JoinResult Store::join(const std::string &clientAddr, const json &body) {
  std::string code;
  auto it = body.find("code");
  // A missing or non-string code leaves code empty, which fails the format check and counts as a
  // failure.
  if (it != body.end() && it->is_string()) code = trim(it->get<std::string>());
  std::string label = trim(strField(body, "customerLabel", 100));

  std::lock_guard<std::mutex> lk(m_mutex);
  auto now = std::chrono::steady_clock::now();
  checkJoinRate(clientAddr, now);
  // Exactly six ASCII digits are required; "12345" and "12a456" both fail.
  bool six = code.size() == 6;
  for (char c : code) six = six && c >= '0' && c <= '9';
  if (!six) {
    noteJoinFailure(clientAddr, now);
    throw ApiError(400, "ACCESS_CODE_FORMAT", msg::kCodeFormat);
  }
  // Expiry runs after the rate and format checks, so an expired code is already gone when the
  // lookup happens.
  expireCodes();
  auto found = m_sessionByCode.find(code);
  if (found == m_sessionByCode.end()) {
    noteJoinFailure(clientAddr, now);
    // Unknown, used and expired codes answer alike: the answer must not tell them apart.
    throw ApiError(404, "ACCESS_CODE_INVALID", msg::kCodeInvalid);
  }
  auto s = m_sessions.at(found->second);
  m_sessionByCode.erase(found);  // single use
  s->accessCode.clear();
  // The raw token goes back once in JoinResult; only its hash is stored and indexed.
  std::string token = randomToken();
  s->tokenHash = sha256Raw(token);
  m_sessionByToken[s->tokenHash] = s->id;
  if (!label.empty()) s->customerLabel = label;
  s->joinedAt = nowMillis();
  // The customer must now call consent before frames or commands are accepted.
  setStatus(*s, "WAITING_CONSENT");
  return JoinResult{token, sessionForAgent(*s)};
}

json Store::consent(const std::string &tokenHash, const json &body) {
  bool approve = reqBool(body, "approve");
  std::string reason = strField(body, "reason", 500);
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  if (approve) {
    // A repeated approval (a retry after a lost answer) is answered, not refused.
    if (s->status == "WAITING_CONSENT") setStatus(*s, "ACTIVE");
    else if (s->status != "ACTIVE" && s->status != "PAUSED")
      throw ApiError(409, "CONSENT_NOT_PENDING", msg::kConsentState);
  } else {
    // Refusal is possible only while consent is pending; after approval, the customer leaves
    // through end.
    if (s->status != "WAITING_CONSENT") throw ApiError(409, "CONSENT_NOT_PENDING", msg::kConsentState);
    close(*s, "REJECTED", reason.empty() ? "고객이 원격지원을 거절함" : reason, "CUSTOMER");
  }
  return json{{"session", sessionForAgent(*s)}};
}

json Store::sessionHeartbeat(const std::string &tokenHash, const json &body) {
  json report = agentReport(body);
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = byToken(tokenHash);
  // A closed session still answers its heartbeat with the closed status, so the agent shows
  // why the session ended instead of a bare error.
  if (!isClosedStatus(s->status)) {
    s->agent = report;
    s->lastHeartbeatAt = nowMillis();
    // A heartbeat clears the flag set by disconnect.
    s->agentDisconnected = false;
  }
  return json{{"sessionStatus", s->status}, {"session", json{{"id", s->id}, {"status", s->status}}},
              {"serverTime", isoTime(nowMillis())}};
}

json Store::pause(const std::string &tokenHash, const json &body) {
  bool pause = reqBool(body, "pause");
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  if (s->status != "ACTIVE" && s->status != "PAUSED")
    throw ApiError(409, "SESSION_NOT_ACTIVE", msg::kSessionNotActive);
  setStatus(*s, pause ? "PAUSED" : "ACTIVE");
  return json{{"session", sessionForAgent(*s)}};
}

// Marks the agent as gone without closing the session; the status is unchanged. A given reason is
// kept as closeReason only while the session is open.
json Store::disconnect(const std::string &tokenHash, const json &body) {
  std::string reason = strField(body, "reason", 500);
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = byToken(tokenHash);
  s->agentDisconnected = true;
  if (!reason.empty() && !isClosedStatus(s->status)) s->closeReason = reason;
  return json{{"ok", true}};
}

json Store::end(const std::string &tokenHash, const json &body) {
  std::string reason = strField(body, "reason", 500);
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = byToken(tokenHash);
  // Ending twice is harmless: the agent sends its end even when the server closed first.
  if (!isClosedStatus(s->status)) {
    bool started = s->status == "ACTIVE" || s->status == "PAUSED";
    close(*s, started ? "COMPLETED" : "CANCELLED", reason.empty() ? "고객이 원격지원을 종료함" : reason,
          "CUSTOMER");
  }
  return json{{"ok", true}, {"session", json{{"id", s->id}, {"status", s->status}}}};
}

// Frames are accepted only while ACTIVE with VIEW_SCREEN. PAUSED gets its own error code, so the
// agent can tell a pause from other states.
json Store::putFrame(const std::string &tokenHash, Frame frame) {
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  if (s->status == "PAUSED") throw ApiError(409, "CONTROL_PAUSED", msg::kControlPaused);
  if (s->status != "ACTIVE") throw ApiError(409, "SESSION_NOT_ACTIVE", msg::kSessionNotActive);
  if (!s->has("VIEW_SCREEN")) throw ApiError(403, "PERMISSION_DENIED", msg::kPermissionDenied);
  // The sequence grows by one for each accepted frame; latestFrame waiters compare it with the
  // last seq they saw.
  frame.seq = s->frame.seq + 1;
  frame.receivedAt = nowMillis();
  s->frame = std::move(frame);
  s->frameCv.notify_all();
  return json{{"ok", true}, {"frameSeq", s->frame.seq}};
}

// Long poll for the operator: it waits for a frame newer than afterSeq, a shutdown, a close or the
// deadline. On timeout it still returns the current frame, which may not be newer, so the caller
// must compare seq. 404 is returned only when no frame data exists yet.
Frame Store::latestFrame(const std::string &sessionId, int64_t afterSeq, int waitMs) {
  std::unique_lock<std::mutex> lk(m_mutex);
  auto s = bySessionId(sessionId);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (s->frame.seq <= afterSeq && !m_stopping && !isClosedStatus(s->status)) {
    // wait_until releases m_mutex while blocked; a spurious wakeup loops back to the condition.
    if (s->frameCv.wait_until(lk, deadline) == std::cv_status::timeout) break;
  }
  if (!s->frame.jpeg) throw ApiError(404, "FRAME_NOT_AVAILABLE", msg::kFrameNone);
  return s->frame;
}

// The caller holds the lock and has checked the status. undelivered counts commands still QUEUED
// and caps the backlog.
json Store::enqueue(Session &s, const std::string &type, json payload) {
  if (s.undelivered >= m_limits.maxQueuedCommands)
    throw ApiError(429, "COMMAND_QUEUE_FULL", msg::kCommandQueueFull);
  if (type == "REQUEST_FILE_UPLOAD") {
    // The server remembers what it asked for, so an upload can only answer a real request.
    if (!s.has("RECEIVE_FILES")) throw ApiError(403, "PERMISSION_DENIED", msg::kPermissionDenied);
    std::string rid = strField(payload, "requestId", 64);
    if (rid.empty()) rid = "req_" + randomHex(8);
    // A repeated requestId is refused even if the earlier request was already used.
    if (s.fileRequests.count(rid)) invalidField("requestId");
    int64_t max = m_limits.defaultRequestBytes;
    // optInt caps the per-request limit at the server's maxFileBytes.
    if (auto v = optInt(payload, "maxFileBytes", 0, m_limits.maxFileBytes)) max = *v;
    payload["requestId"] = rid;
    payload["maxFileBytes"] = max;
    s.fileRequests[rid] = FileRequest{max, false};
  }
  Command c;
  c.seq = ++s.lastSeq;
  c.id = "cmd_" + randomHex(8);
  c.type = type;
  c.payload = std::move(payload);
  c.state = "QUEUED";
  c.createdAt = nowMillis();
  s.commands.push_back(c);
  ++s.undelivered;
  // Bound memory: forget the oldest finished commands of a long session.
  while (s.commands.size() > 5000 && s.commands.front().state != "QUEUED") s.commands.pop_front();
  s.commandsCv.notify_all();
  return commandJson(c);
}

// type must pass isConstantName. payload may be absent or null, giving an empty object; any other
// non-object is refused.
json Store::queueCommand(const std::string &sessionId, const json &body) {
  std::string type = strField(body, "type", 64);
  if (!isConstantName(type)) invalidField("type");
  json payload = json::object();
  auto it = body.find("payload");
  if (it != body.end() && !it->is_null()) {
    if (!it->is_object()) invalidField("payload");
    payload = *it;
  }
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = bySessionId(sessionId);
  if (isClosedStatus(s->status)) throw ApiError(410, "SESSION_ENDED", msg::kSessionEnded);
  if (s->status != "ACTIVE" && s->status != "PAUSED")
    throw ApiError(409, "SESSION_NOT_ACTIVE", msg::kSessionNotActive);
  return json{{"command", enqueue(*s, type, std::move(payload))}};
}

// Long poll for a command's outcome, woken by commandResult through resultCv.
json Store::getCommand(const std::string &sessionId, const std::string &commandId, int waitMs) {
  std::unique_lock<std::mutex> lk(m_mutex);
  auto s = bySessionId(sessionId);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const Command *found = nullptr;
    for (const auto &c : s->commands)
      if (c.id == commandId) found = &c;
    if (!found) throw ApiError(404, "COMMAND_NOT_FOUND", msg::kCommandNotFound);
    // Waiting stops on a result, a shutdown, a close or the deadline. The command is then returned
    // in whatever state it has; if it was trimmed meanwhile, the answer is 404.
    bool done = found->state == "COMPLETED" || found->state == "FAILED";
    if (done || m_stopping || isClosedStatus(s->status) ||
        s->resultCv.wait_until(lk, deadline) == std::cv_status::timeout) {
      // Re-find: the deque may have moved while waiting.
      for (const auto &c : s->commands)
        if (c.id == commandId) return json{{"command", commandJson(c)}};
      throw ApiError(404, "COMMAND_NOT_FOUND", msg::kCommandNotFound);
    }
  }
}

// Agent poll: it waits until a command exists beyond after. Then it returns up to 100 commands
// past that cursor and marks the QUEUED ones DELIVERED. A delivered command is sent again if the
// agent repeats an old cursor.
json Store::pollCommands(const std::string &tokenHash, int64_t after, int waitMs) {
  std::unique_lock<std::mutex> lk(m_mutex);
  auto s = byToken(tokenHash);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    bool closed = isClosedStatus(s->status);
    bool pending = s->lastSeq > after;
    if (closed || pending || m_stopping) break;
    if (s->commandsCv.wait_until(lk, deadline) == std::cv_status::timeout) break;
  }
  json cmds = json::array();
  // For example, after=50 with lastSeq=20 returns no commands and nextSeq 20, so the agent's next
  // poll starts from 20.
  int64_t next = std::min(after, s->lastSeq);  // a cursor from the future resynchronises
  // A closed session returns only its status, with no commands.
  if (!isClosedStatus(s->status)) {
    int64_t now = nowMillis();
    for (auto &c : s->commands) {
      if (c.seq <= after) continue;
      if (cmds.size() >= 100) break;
      if (c.state == "QUEUED") {
        c.state = "DELIVERED";
        c.deliveredAt = now;
        --s->undelivered;
      }
      cmds.push_back(json{{"id", c.id}, {"seq", c.seq}, {"type", c.type}, {"payload", c.payload}});
      // nextSeq is the last seq returned, so the agent resumes right after the batch.
      next = c.seq;
    }
  }
  return json{{"sessionStatus", s->status}, {"nextSeq", next}, {"commands", cmds}};
}

// commandId may be a string or an integer; an integer is compared as its decimal string.
json Store::commandResult(const std::string &tokenHash, const json &body) {
  std::string id;
  auto it = body.find("commandId");
  if (it != body.end() && it->is_string()) id = it->get<std::string>();
  else if (it != body.end() && it->is_number_integer()) id = std::to_string(it->get<int64_t>());
  else invalidField("commandId");
  if (id.size() > 64) invalidField("commandId");
  bool ok = reqBool(body, "ok");
  std::string message = strField(body, "message", 2000, true);
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  for (auto &c : s->commands) {
    if (c.id != id) continue;
    // A second report for the same command is refused, unlike a repeated consent or end.
    if (c.state == "COMPLETED" || c.state == "FAILED")
      throw ApiError(409, "COMMAND_ALREADY_REPORTED", msg::kCommandReported);
    // A result for a command that was never delivered still releases its slot in the queue count.
    if (c.state == "QUEUED") --s->undelivered;
    c.state = ok ? "COMPLETED" : "FAILED";
    c.message = message;
    c.completedAt = nowMillis();
    s->resultCv.notify_all();
    return json{{"ok", true}};
  }
  throw ApiError(404, "COMMAND_NOT_FOUND", msg::kCommandNotFound);
}

}  // namespace kvs

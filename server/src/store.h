// The server's state: customer and POS sessions, their command queues, frames and file
// transfers, and the registered POS devices. One mutex guards everything; long polls wait
// on per-session condition variables so a queued command wakes its poll at once.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvs {

using json = nlohmann::json;
using SteadyTime = std::chrono::steady_clock::time_point;

struct Limits {
  int codeTtlSeconds = 600;          // an access code is good for ten minutes
  int joinMaxFailures = 10;          // failed joins allowed per client address ...
  int joinWindowSeconds = 600;       // ... within this window
  size_t maxQueuedCommands = 1000;   // undelivered commands per session
  int64_t maxFileBytes = 64LL << 20; // any single file, either direction
  int64_t defaultRequestBytes = 20LL << 20;
  size_t maxDevices = 10000;
  size_t maxTransfersPerSession = 200;
  int deviceOnlineSeconds = 10;      // a device heartbeat counts as presence this long
  int closedRetentionSeconds = 3600; // closed sessions are forgotten after an hour
};

struct Command {
  int64_t seq = 0;
  std::string id;
  std::string type;
  json payload = json::object();
  std::string state;  // QUEUED, DELIVERED, COMPLETED, FAILED
  std::string message;
  int64_t createdAt = 0, deliveredAt = 0, completedAt = 0;
};

struct Frame {
  std::shared_ptr<const std::string> jpeg;
  int64_t seq = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::string capturedAt;
  int64_t receivedAt = 0;
};

struct Transfer {
  std::string id;
  std::string direction;  // OPERATOR_TO_CUSTOMER, CUSTOMER_TO_OPERATOR
  std::string status;     // PENDING_APPROVAL, READY, DOWNLOADED, REJECTED | AWAITING_UPLOAD, UPLOADED
  std::string filename;
  std::string mimeType;
  int64_t sizeBytes = 0;
  std::string sha256;
  std::string requestId;
  std::shared_ptr<const std::string> content;
  int64_t createdAt = 0, updatedAt = 0;
};

struct FileRequest {
  int64_t maxFileBytes = 0;
  bool used = false;
};

struct Session {
  std::string id;
  std::string kind;  // CUSTOMER, POS
  std::string status;
  std::string operatorDisplayName, storeName, customerLabel;
  std::vector<std::string> permissions;
  std::string deviceId;
  std::string tokenHash;        // SHA-256 of the customer token
  std::string assignmentToken;  // POS sessions only, handed to the device while open
  std::string accessCode;       // while unused
  SteadyTime codeExpires;
  int64_t codeExpiresAt = 0;
  std::string closeReason, closedBy;
  int64_t createdAt = 0, joinedAt = 0, activatedAt = 0, closedAt = 0;
  json agent = json::object();  // last heartbeat report
  int64_t lastHeartbeatAt = 0;
  bool agentDisconnected = false;
  std::deque<Command> commands;  // every command of the session, oldest first
  int64_t lastSeq = 0;
  size_t undelivered = 0;
  Frame frame;
  std::vector<Transfer> transfers;
  std::map<std::string, FileRequest> fileRequests;
  std::condition_variable commandsCv;  // new command or status change
  std::condition_variable resultCv;    // a command result arrived
  std::condition_variable frameCv;     // a new frame arrived
  bool has(const std::string &perm) const;
};

struct Device {
  std::string id, installId, storeName, deviceName;
  std::string state;  // REGISTERED, UNREGISTERED, REVOKED
  std::string tokenHash;
  json reported = json::object();
  int64_t registeredAt = 0, lastSeenAt = 0;
  std::string openSessionId;
};

struct JoinResult {
  std::string token;
  json session;
};

struct RegisterResult {
  std::string token;
  json device;
  bool recovered = false, reregistered = false;
};

int64_t nowMillis();
std::string isoTime(int64_t millis);
bool isClosedStatus(const std::string &s);

class Store {
 public:
  explicit Store(Limits limits) : m_limits(limits) {}
  const Limits &limits() const { return m_limits; }

  // Operator side.
  json createCustomerSession(const json &body);
  json openDeviceSession(const std::string &deviceId, const json &body);
  json listSessions();
  json getSession(const std::string &id);
  json setPausedByOperator(const std::string &id, bool pause);
  json endByOperator(const std::string &id, const std::string &reason);
  json queueCommand(const std::string &sessionId, const json &body);
  json getCommand(const std::string &sessionId, const std::string &commandId, int waitMs);
  Frame latestFrame(const std::string &sessionId, int64_t afterSeq, int waitMs);
  json offerFile(const std::string &sessionId, const std::string &filename, std::string bytes);
  json listTransfersForOperator(const std::string &sessionId);
  Transfer customerFile(const std::string &sessionId, const std::string &transferId);
  json listDevices();
  json renameDevice(const std::string &id, const json &body);
  json revokeDevice(const std::string &id);

  // Customer-token side. `tokenHash` is the SHA-256 of the bearer token.
  void checkCustomerToken(const std::string &tokenHash);  // throws 401 for an unknown token
  void checkDeviceToken(const std::string &tokenHash);
  JoinResult join(const std::string &clientAddr, const json &body);
  json consent(const std::string &tokenHash, const json &body);
  json sessionHeartbeat(const std::string &tokenHash, const json &body);
  json pause(const std::string &tokenHash, const json &body);
  json disconnect(const std::string &tokenHash, const json &body);
  json end(const std::string &tokenHash, const json &body);
  json putFrame(const std::string &tokenHash, Frame frame);
  json pollCommands(const std::string &tokenHash, int64_t after, int waitMs);
  json commandResult(const std::string &tokenHash, const json &body);
  json listTransfers(const std::string &tokenHash);
  json decideTransfer(const std::string &tokenHash, const std::string &id, const json &body);
  Transfer downloadTransfer(const std::string &tokenHash, const std::string &id);
  json announceUpload(const std::string &tokenHash, const json &body);
  json uploadContent(const std::string &tokenHash, const std::string &id, std::string bytes);

  // Device side.
  RegisterResult selfRegister(const json &body);
  json deviceHeartbeat(const std::string &tokenHash, const json &body);
  json unregister(const std::string &tokenHash);

  // Wakes every waiting poll; called once when the server stops.
  void shutdown();

 private:
  std::shared_ptr<Session> bySessionId(const std::string &id);
  std::shared_ptr<Session> byToken(const std::string &tokenHash);
  std::shared_ptr<Session> openByToken(const std::string &tokenHash);
  Device &byDeviceToken(const std::string &tokenHash);
  Device &byDeviceId(const std::string &id);
  void expireCodes();  // also forgets sessions closed longer than the retention
  void setStatus(Session &s, const std::string &status);
  void close(Session &s, const std::string &status, const std::string &reason, const std::string &by);
  json enqueue(Session &s, const std::string &type, json payload);
  void checkJoinRate(const std::string &addr, SteadyTime now);
  void noteJoinFailure(const std::string &addr, SteadyTime now);
  json sessionForAgent(const Session &s) const;
  json sessionForOperator(const Session &s) const;
  json deviceJson(const Device &d) const;
  static json transferJson(const Transfer &t);
  static json commandJson(const Command &c);

  Limits m_limits;
  std::mutex m_mutex;
  bool m_stopping = false;
  std::map<std::string, std::shared_ptr<Session>> m_sessions;
  std::unordered_map<std::string, std::string> m_sessionByToken;  // token hash -> id
  std::unordered_map<std::string, std::string> m_sessionByCode;   // live access code -> id
  std::map<std::string, Device> m_devices;
  std::unordered_map<std::string, std::string> m_deviceByToken;    // token hash -> id
  std::unordered_map<std::string, std::string> m_deviceByInstall;  // installId -> id
  std::unordered_map<std::string, std::deque<SteadyTime>> m_joinFailures;
};

}  // namespace kvs

// Starts kavelo-devserver as a child process on free ports and talks to it over HTTPS,
// trusting the development CA from the file (no system trust needed).
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kvtest {

using json = nlohmann::json;

struct Reply {
  int status = 0;  // 0: no HTTP answer
  std::string body;
  httplib::Headers headers;
  json j() const;  // the body parsed; null when it is not JSON
  std::string errorCode() const;
  std::string header(const std::string &name) const;
};

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> extraArgs = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess &) = delete;

  int httpsPort() const { return m_https; }
  int httpPort() const { return m_http; }
  const std::string &operatorKey() const { return m_key; }
  const std::string &caFile() const { return m_ca; }
  const std::string &stateDir() const { return m_dir; }
  std::string output() const;  // what the server printed so far

  std::unique_ptr<httplib::SSLClient> client(int timeoutSeconds = 20) const;
  Reply send(const std::string &method, const std::string &path, const json *body, const std::string &token,
             httplib::Headers extra = {}) const;
  Reply post(const std::string &path, const json &body, const std::string &token = "") const {
    return send("POST", path, &body, token);
  }
  Reply get(const std::string &path, const std::string &token = "") const { return send("GET", path, nullptr, token); }
  Reply putBytes(const std::string &path, const std::string &bytes, const std::string &type,
                 const std::string &token, httplib::Headers extra = {}) const;
  Reply op(const std::string &method, const std::string &path, const json *body = nullptr) const;

  // Operator helpers that fail the test on an unexpected answer.
  json createSession(const json &body = json::object()) const;  // {"session", "accessCode"}
  // A customer session joined and approved: returns {"token", "id"}.
  json activeSession(const json &body = json::object()) const;

 private:
  pid_t m_pid = -1;
  int m_https = 0, m_http = 0;
  std::string m_dir, m_key, m_ca, m_log;
};

}  // namespace kvtest

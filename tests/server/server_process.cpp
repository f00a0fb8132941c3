/*
 * Runs the server binary as a child process in a fresh temporary directory and gives tests an
 * HTTPS client for it. The constructor writes an operator key file, forks and execs the server
 * with port 0 for both listeners, then polls a port file until the server writes its chosen ports.
 * The destructor stops the child and deletes the directory. Each request goes through send, which
 * builds a new TLS client that trusts the CA file the server keeps in its state directory. op adds
 * the operator prefix and key, and activeSession chains create, join and consent. Reply holds the
 * raw status, body and headers, with status 0 when no answer came.
 */
#include "server_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kvtest {

// Parsing does not throw: a body that isn't JSON gives a discarded value, and comments in the body
// are ignored.
json Reply::j() const { return json::parse(body, nullptr, false, true); }

// Returns "" unless the body has an error object with a code, such as success bodies or non-JSON.
// This lets tests compare codes without checking the body's shape first.
std::string Reply::errorCode() const {
  json b = j();
  if (b.is_object() && b.contains("error") && b["error"].is_object() && b["error"].contains("code"))
    return b["error"]["code"].get<std::string>();
  return "";
}

// Returns the first value stored under name, or "" if the header is absent.
std::string Reply::header(const std::string &name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

ServerProcess::ServerProcess(std::vector<std::string> extraArgs) {
  // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array, not a
  // literal.
  char tmpl[] = "/tmp/kv-devserver-test-XXXXXX";
  m_dir = mkdtemp(tmpl);
  m_key = "test-operator-key-" + std::to_string(::getpid());
  // The temporary ofstream is flushed and closed at the end of this statement, before the child
  // starts.
  std::ofstream(m_dir + "/operator.key") << m_key << "\n";
  m_log = m_dir + "/server.log";
  m_ca = m_dir + "/state/tls/ca.pem";
  // Port 0 for both listeners makes the server choose free ports, which it reports in ports.json.
  std::vector<std::string> args = {KV_DEVSERVER_EXE, "--state-dir", m_dir + "/state", "--port", "0",
                                   "--http-port", "0", "--port-file", m_dir + "/ports.json",
                                   "--operator-key-file", m_dir + "/operator.key"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  m_pid = fork();
  if (m_pid == 0) {
    // Only the child runs this. Its stdout and stderr go to the log file that output() reads.
    FILE *log = std::fopen(m_log.c_str(), "w");
    dup2(fileno(log), 1);
    dup2(fileno(log), 2);
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // execv returns only on failure. _exit(127) then ends the child without running the test
    // process's exit handlers.
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Waits up to 30 s, polling every 20 ms. The loop leaves early once ports.json parses or the
  // child exits.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(m_dir + "/ports.json");
    if (in) {
      // A half-written file does not parse as an object, so the loop waits and reads it again.
      json p = json::parse(in, nullptr, false);
      if (p.is_object()) {
        m_https = p["https"].get<int>();
        m_http = p["http"].get<int>();
        return;
      }
    }
    int status = 0;
    // WNOHANG reaps a child that has already died. m_pid becomes -1 so the destructor won't signal
    // it.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The ports stay 0, so later requests fail with Reply status 0.
  ADD_FAILURE() << "server did not start:\n" << output();
}

ServerProcess::~ServerProcess() {
  if (m_pid > 0) {
    // SIGTERM is sent first. If the child still runs after 10 s it gets SIGKILL and a blocking
    // wait, so no zombie is left behind.
    kill(m_pid, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(m_dir, ec);
}

std::string ServerProcess::output() const {
  std::ifstream in(m_log);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::unique_ptr<httplib::SSLClient> ServerProcess::client(int timeoutSeconds) const {
  // The host must be "localhost" so certificate verification against the dev CA succeeds. A new
  // client is made for every call.
  auto c = std::make_unique<httplib::SSLClient>("localhost", m_https);
  c->set_ca_cert_path(m_ca.c_str());
  c->enable_server_certificate_verification(true);
  c->set_connection_timeout(5);
  c->set_read_timeout(timeoutSeconds);
  c->set_write_timeout(timeoutSeconds);
  return c;
}

namespace {
// A transport failure gives a Reply with status 0 and an empty body.
Reply toReply(const httplib::Result &r) {
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.body = r->body;
  out.headers = r->headers;
  return out;
}
}  // namespace

Reply ServerProcess::send(const std::string &method, const std::string &path, const json *body,
                          const std::string &token, httplib::Headers extra) const {
  auto c = client();
  if (!token.empty()) extra.emplace("Authorization", "Bearer " + token);
  std::string text = body ? body->dump() : "";
  if (method == "GET") return toReply(c->Get(path.c_str(), extra));
  if (method == "POST") return toReply(c->Post(path.c_str(), extra, text, "application/json; charset=utf-8"));
  if (method == "PUT") return toReply(c->Put(path.c_str(), extra, text, "application/json; charset=utf-8"));
  if (method == "PATCH") return toReply(c->Patch(path.c_str(), extra, text, "application/json; charset=utf-8"));
  // Any other method, DELETE included, returns a status-0 Reply without sending anything.
  return Reply{};
}

Reply ServerProcess::putBytes(const std::string &path, const std::string &bytes, const std::string &type,
                              const std::string &token, httplib::Headers extra) const {
  // Uses a 60 s timeout instead of the default 20 s, leaving time for large uploads.
  auto c = client(60);
  if (!token.empty()) extra.emplace("Authorization", "Bearer " + token);
  return toReply(c->Put(path.c_str(), extra, bytes, type.c_str()));
}

Reply ServerProcess::op(const std::string &method, const std::string &path, const json *body) const {
  return send(method, "/api/operator" + path, body, m_key);
}

json ServerProcess::createSession(const json &body) const {
  Reply r = op("POST", "/sessions", &body);
  EXPECT_EQ(r.status, 201) << r.body;
  return r.j();
}

// Creates a session, joins with its code, then approves consent. If the join fails, value() yields
// an empty token, and the consent step then fails with its own expectation.
json ServerProcess::activeSession(const json &body) const {
  json created = createSession(body);
  Reply join = post("/api/customer/join", json{{"code", created["accessCode"]}, {"customerLabel", "PC-1 POS"}});
  EXPECT_EQ(join.status, 200) << join.body;
  std::string token = join.j().value("token", "");
  Reply consent = post("/api/customer/consent", json{{"approve", true}}, token);
  EXPECT_EQ(consent.status, 200) << consent.body;
  return json{{"token", token}, {"id", created["session"]["id"]}};
}

}  // namespace kvtest

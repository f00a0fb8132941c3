// Load benchmark of the development server (not a test): N simulated agents on loopback, each
// with a session heartbeat every 2 s, a frame upload 3 times a second and a command long poll,
// plus operators making command round trips through the operator API. Prints throughput and
// latency percentiles per request kind.
//
//   kavelo-devserver-bench [--agents N] [--seconds S] [--frame-bytes B] [--fps F]
//                          [--server PATH] [--threads-max N]
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Defaults used when an option is not given: 50 agents, 20 s, 300000-byte frames at 3 per second.
struct Config {
  int agents = 50;
  int seconds = 20;
  size_t frameBytes = 300000;
  double fps = 3;
  std::string server;
};

// g_measuring gates Stats, so warm-up and shutdown requests are not counted. g_stop ends every
// loop.
std::atomic<bool> g_measuring{false}, g_stop{false};

// Latencies in ms and error counts per request kind, under one mutex shared by all load threads.
struct Stats {
  std::mutex m;
  std::map<std::string, std::vector<double>> samples;
  std::map<std::string, long> errors;
  void add(const std::string &kind, double ms) {
    // Checked before locking, so requests outside the measured window cost no lock.
    if (!g_measuring) return;
    std::lock_guard<std::mutex> lk(m);
    samples[kind].push_back(ms);
  }
  void fail(const std::string &kind) {
    if (!g_measuring) return;
    std::lock_guard<std::mutex> lk(m);
    ++errors[kind];
  }
} g_stats;

struct Server {
  pid_t pid = -1;
  int port = 0;
  std::string dir, key, ca;
};

// Each loop thread builds its own client. Keep-alive reuses one TLS connection, and the server's
// certificate is checked against the CA file the server writes into its state folder. Timeouts are
// in seconds.
std::unique_ptr<httplib::SSLClient> client(const Server &s, int timeout = 30) {
  auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", s.port);
  c->set_ca_cert_path(s.ca.c_str());
  c->enable_server_certificate_verification(true);
  c->set_keep_alive(true);
  c->set_read_timeout(timeout);
  c->set_write_timeout(timeout);
  c->set_tcp_nodelay(true);
  return c;
}

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Creates a unique temporary folder, then forks. The child execs the server with port 0, so the
// system picks a free port, and with the operator key in its environment. The parent polls the
// port file every 20 ms up to 1500 times, about 30 s.
Server startServer(const Config &cfg) {
  Server s;
  char tmpl[] = "/tmp/kv-devserver-bench-XXXXXX";
  s.dir = mkdtemp(tmpl);
  s.key = "bench-operator-key";
  s.ca = s.dir + "/state/tls/ca.pem";
  s.pid = fork();
  if (s.pid == 0) {
    setenv("KV_OPERATOR_KEY", s.key.c_str(), 1);
    std::string state = s.dir + "/state", ports = s.dir + "/ports.json";
    execl(cfg.server.c_str(), cfg.server.c_str(), "--state-dir", state.c_str(), "--port", "0", "--port-file",
          ports.c_str(), "--quiet", (char *)nullptr);
    // Reached only if exec failed; the child leaves at once instead of running the parent's code.
    _exit(127);
  }
  for (int i = 0; i < 1500; ++i) {
    std::ifstream in(s.dir + "/ports.json");
    // Parsing without exceptions gives a non-object while the file is missing or half written, so
    // polling simply continues.
    json p = json::parse(in, nullptr, false);
    if (p.is_object()) {
      s.port = p["https"];
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "bench: server did not start\n");
  std::exit(1);
}

struct Agent {
  std::string token, id;
};

// Builds one agent in three steps. As operator it creates a session, as customer it joins with the
// session's access code to get a token, then it consents. Any unexpected status throws, and main
// does not catch it, so the run aborts.
Agent makeAgent(const Server &s, int n) {
  auto c = client(s);
  httplib::Headers op = {{"Authorization", "Bearer " + s.key}};
  auto created = c->Post("/api/operator/sessions", op,
                         json{{"operatorDisplayName", "벤치"}, {"storeName", "가게 " + std::to_string(n)}}.dump(),
                         "application/json");
  if (!created || created->status != 201) throw std::runtime_error("create failed");
  json cj = json::parse(created->body);
  auto joined = c->Post("/api/customer/join", json{{"code", cj["accessCode"]}}.dump(), "application/json");
  if (!joined || joined->status != 200) throw std::runtime_error("join failed");
  Agent a{json::parse(joined->body)["token"], cj["session"]["id"]};
  httplib::Headers auth = {{"Authorization", "Bearer " + a.token}};
  auto consent = c->Post("/api/customer/consent", auth, "{\"approve\":true}", "application/json");
  if (!consent || consent->status != 200) throw std::runtime_error("consent failed");
  return a;
}

// Sleeps until `next`, waking early when the run stops.
void sleepUntil(Clock::time_point next) {
  // Sleeps in slices of at most 100 ms, so a stop is noticed within about that time.
  while (!g_stop && Clock::now() < next)
    std::this_thread::sleep_for(std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(100)));
}

void heartbeatLoop(const Server &s, Agent a, unsigned seed) {
  auto c = client(s);
  httplib::Headers auth = {{"Authorization", "Bearer " + a.token}};
  std::string body = json{{"agentVersion", "0.5.10.17"},
                          {"platform", "Microsoft Windows NT 10.0.19045.0 · 64-bit"},
                          {"machineName", "BENCH"},
                          {"screen", {{"left", 0}, {"top", 0}, {"width", 1920}, {"height", 1080}}},
                          {"capabilities", {"SCREEN_JPEG", "AUTO_RECONNECT"}},
                          {"captureIntervalMs", 333},
                          {"lastError", ""}}
                         .dump();
  // The first heartbeat is offset by up to 2 s, so agents do not all send at the same moment.
  // Adding 2 s to the previous target keeps a fixed schedule that does not drift with request
  // time.
  auto next = Clock::now() + std::chrono::milliseconds(seed % 2000);
  while (!g_stop) {
    sleepUntil(next);
    next += std::chrono::seconds(2);
    auto t = Clock::now();
    auto r = c->Post("/api/customer/remote/heartbeat", auth, body, "application/json");
    if (r && r->status == 200) g_stats.add("heartbeat", msSince(t));
    else g_stats.fail("heartbeat");
  }
}

void frameLoop(const Server &s, Agent a, const Config &cfg, const std::string &frame, unsigned seed) {
  auto c = client(s);
  httplib::Headers h = {{"Authorization", "Bearer " + a.token},
                        {"X-KAVELO-Screen-Left", "0"},
                        {"X-KAVELO-Screen-Top", "0"},
                        {"X-KAVELO-Screen-Width", "1920"},
                        {"X-KAVELO-Screen-Height", "1080"},
                        {"X-KAVELO-Captured-At", "2025-03-01T09:15:02.1234567Z"}};
  // The period follows from fps, e.g. fps 3 gives 1e6 / 3 = 333333 µs.
  auto period = std::chrono::microseconds(static_cast<long>(1e6 / cfg.fps));
  auto next = Clock::now() + std::chrono::milliseconds(seed % 333);
  while (!g_stop) {
    sleepUntil(next);
    next += period;
    if (next < Clock::now()) next = Clock::now();  // behind: no burst to catch up
    auto t = Clock::now();
    auto r = c->Put("/api/customer/remote/frame", h, frame, "image/jpeg");
    if (r && r->status == 200) g_stats.add("frame", msSince(t));
    else g_stats.fail("frame");
  }
}

void pollLoop(const Server &s, Agent a) {
  auto c = client(s);
  httplib::Headers auth = {{"Authorization", "Bearer " + a.token}};
  long long after = 0;
  while (!g_stop) {
    // A long poll that the server may hold for up to 8000 ms. after carries nextSeq forward, so
    // commands already delivered are not fetched again.
    auto r = c->Get(("/api/customer/remote/commands?after=" + std::to_string(after) + "&wait=8000").c_str(), auth);
    if (!r || r->status != 200) {
      g_stats.fail("poll");
      // A failed poll backs off 400 ms before trying again.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      continue;
    }
    json j = json::parse(r->body);
    after = j.value("nextSeq", after);
    // Each delivered command is answered as done; this is what completes the operators' round
    // trips.
    for (auto &cmd : j["commands"]) {
      auto t = Clock::now();
      auto rr = c->Post("/api/customer/remote/command-result", auth,
                        json{{"commandId", cmd["id"]}, {"ok", true}, {"message", "완료"}}.dump(), "application/json");
      if (rr && rr->status == 200) g_stats.add("command-result", msSince(t));
      else g_stats.fail("command-result");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(12));
  }
}

// Operator k serves agents k, k + stride, k + 2·stride, and so on, wrapping around. With 100
// agents and 4 operators, operator 1 drives agents 1, 5, 9, and so on.
void operatorLoop(const Server &s, const std::vector<Agent> &agents, size_t first, size_t stride) {
  auto c = client(s);
  httplib::Headers op = {{"Authorization", "Bearer " + s.key}};
  size_t i = first;
  while (!g_stop) {
    const Agent &a = agents[i % agents.size()];
    i += stride;
    auto t = Clock::now();
    auto q = c->Post(("/api/operator/sessions/" + a.id + "/commands").c_str(), op,
                     json{{"type", "MOUSE_MOVE"}, {"payload", {{"x", 0.5}, {"y", 0.5}}}}.dump(), "application/json");
    if (!q || q->status != 201) {
      g_stats.fail("command-round-trip");
      continue;
    }
    std::string cid = json::parse(q->body)["command"]["id"];
    // The round trip runs from the enqueue until this wait reports COMPLETED, which needs the
    // agent's pollLoop to fetch and answer the command.
    auto r = c->Get(("/api/operator/sessions/" + a.id + "/commands/" + cid + "?wait=10000").c_str(), op);
    if (r && r->status == 200 && json::parse(r->body)["command"]["state"] == "COMPLETED")
      g_stats.add("command-round-trip", msSince(t));
    else
      g_stats.fail("command-round-trip");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// Nearest rank rounded down on a sorted list: 200 samples at p99 give k = min(199, 198) = 198. An
// empty list gives 0.
double pct(std::vector<double> &v, double p) {
  if (v.empty()) return 0;
  size_t k = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * v.size()));
  return v[k];
}

}  // namespace

int main(int argc, char **argv) {
  Config cfg;
  cfg.server = (fs::path(argv[0]).parent_path() / "kavelo-devserver").string();
  // Options are read in pairs; a last option with no value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--agents") cfg.agents = std::stoi(v);
    else if (a == "--seconds") cfg.seconds = std::stoi(v);
    else if (a == "--frame-bytes") cfg.frameBytes = std::stoul(v);
    else if (a == "--fps") cfg.fps = std::stod(v);
    else if (a == "--server") cfg.server = v;
    else {
      std::fprintf(stderr, "bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  // A write to a closed connection then returns an error instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  Server s = startServer(cfg);

  // Random bytes from a fixed seed, so every run uploads the same payload. The first three bytes
  // are then overwritten with fixed values.
  std::string frame(cfg.frameBytes, '\0');
  std::mt19937 rng(1);
  for (auto &c : frame) c = char(rng());
  frame[0] = char(0xFF), frame[1] = char(0xD8), frame[2] = char(0xFF);

  std::vector<Agent> agents;
  // All agents are created one after another before any load starts.
  for (int i = 0; i < cfg.agents; ++i) agents.push_back(makeAgent(s, i));
  std::vector<std::thread> threads;
  for (int i = 0; i < cfg.agents; ++i) {
    // Three threads per agent. s, cfg and frame are passed by reference and stay alive because
    // every thread is joined before main returns.
    threads.emplace_back(heartbeatLoop, std::cref(s), agents[i], unsigned(rng()));
    threads.emplace_back(frameLoop, std::cref(s), agents[i], std::cref(cfg), std::cref(frame), unsigned(rng()));
    threads.emplace_back(pollLoop, std::cref(s), agents[i]);
  }
  // One operator thread per 25 agents, at least one: 50 agents give 2, and 10 give 1.
  size_t operators = std::max<size_t>(1, cfg.agents / 25);
  for (size_t k = 0; k < operators; ++k)
    threads.emplace_back(operatorLoop, std::cref(s), std::cref(agents), k, operators);

  std::this_thread::sleep_for(std::chrono::seconds(3));  // connections and handshakes settle
  g_measuring = true;
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(cfg.seconds));
  // Measurement stops before the stop flag is set, so shutdown failures are not counted.
  g_measuring = false;
  double elapsed = msSince(start) / 1000.0;
  g_stop = true;

  // Unblock waiting polls by ending the sessions, then stop the server.
  {
    auto c = client(s);
    httplib::Headers op = {{"Authorization", "Bearer " + s.key}};
    // Ending each session releases its waiting long poll, so the joins below do not wait out the 8
    // s; the responses are not checked.
    for (auto &a : agents) c->Post(("/api/operator/sessions/" + a.id + "/end").c_str(), op, "{}", "application/json");
  }
  for (auto &t : threads) t.join();
  kill(s.pid, SIGTERM);
  waitpid(s.pid, nullptr, 0);
  fs::remove_all(s.dir);

  std::printf("agents %d, %.1f s measured, frame %zu bytes at %.1f/s, %zu operator threads\n", cfg.agents, elapsed,
              cfg.frameBytes, cfg.fps, operators);
  std::printf("%-20s %8s %9s %8s %8s %8s %8s %7s\n", "request", "count", "per s", "p50 ms", "p90 ms", "p99 ms",
              "max ms", "errors");
  for (const char *kind : {"heartbeat", "frame", "command-round-trip", "command-result"}) {
    auto &v = g_stats.samples[kind];
    std::sort(v.begin(), v.end());
    // The per-second rate is the sample count over the measured seconds. The max is the last
    // sorted value.
    std::printf("%-20s %8zu %9.1f %8.1f %8.1f %8.1f %8.1f %7ld\n", kind, v.size(), v.size() / elapsed, pct(v, 50),
                pct(v, 90), pct(v, 99), v.empty() ? 0.0 : v.back(), g_stats.errors[kind]);
  }
  // Successful frames times their size per second: 50 agents at 3 fps with 300000 bytes each would
  // give 45.0 MB/s.
  std::printf("frame payload %.1f MB/s\n", g_stats.samples["frame"].size() * double(cfg.frameBytes) / elapsed / 1e6);
  return 0;
}

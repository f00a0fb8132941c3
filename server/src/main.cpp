// kavelo-devserver: the official server's contract on this machine, for tests and demos.
#include "bulk_priority.h"
#include "crypto.h"
#include "dev_tls.h"
#include "http_util.h"
#include "routes.h"
#include "store.h"
#include "task_pool.h"
#include "updates.h"

#include <openssl/ssl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace kvs;

namespace {

// Printed on --help to stdout and after an unknown option to stderr.
const char *kUsage = R"(usage: kavelo-devserver [options]
  --bind ADDR               address to listen on (127.0.0.1)
  --port N                  HTTPS port (8443; 0 picks a free one)
  --http-port N             also serve plain HTTP on N (0 picks a free one)
  --no-https                serve plain HTTP only (needs --http-port)
  --state-dir DIR           where the development CA and certificate live
  --public-host NAME        host name in published addresses (localhost)
  --operator-key-file FILE  read the operator key from FILE (else $KV_OPERATOR_KEY, else a new one)
  --print-operator-key      print the operator key in full at start
  --installer FILE          publish FILE as the installer of the update manifest
  --installer-version V     version announced in the manifest (0.5.10.17)
  --update-fault NAME       start with an update fault (see README)
  --slow-bytes-per-second N rate of the slow-body faults (65536)
  --code-ttl SECONDS        life of an access code (600)
  --join-max-failures N     failed joins per client address in the window (10)
  --join-window SECONDS     the window of the join limit (600)
  --closed-retention S      forget closed sessions after S seconds (3600)
  --max-threads N           most worker threads (2048)
  --port-file FILE          write {"https":PORT,"http":PORT} once listening
  --quiet                   log nothing but start-up and errors of the server itself
)";

// Defaults apply when an option is absent; httpPort -1 means no plain-HTTP server, and a port of 0
// asks the system for a free one.
struct Options {
  std::string bind = "127.0.0.1";
  int port = 8443;
  int httpPort = -1;
  bool https = true;
  std::string stateDir;
  std::string publicHost = "localhost";
  std::string operatorKeyFile;
  bool printKey = false;
  std::string installer;
  std::string installerVersion = "0.5.10.17";
  std::string fault;
  int slowRate = 65536;
  Limits limits;
  size_t maxThreads = 2048;
  std::string portFile;
  bool quiet = false;
};

// Accepts -1 to 1000000000; a missing value or anything but a plain decimal ends the process with
// status 2.
int toInt(const char *opt, const char *v) {
  int64_t out = 0;
  if (!v || !parseInt(v, -1, 1000000000, out)) {
    std::fprintf(stderr, "kavelo-devserver: %s needs a whole number\n", opt);
    std::exit(2);
  }
  return static_cast<int>(out);
}

Options parse(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Consumes the following argument by advancing i, so the value is not parsed again as an
    // option.
    auto next = [&]() -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kavelo-devserver: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--bind") o.bind = next();
    else if (a == "--port") o.port = toInt("--port", next());
    else if (a == "--http-port") o.httpPort = toInt("--http-port", next());
    else if (a == "--no-https") o.https = false;
    else if (a == "--state-dir") o.stateDir = next();
    else if (a == "--public-host") o.publicHost = next();
    else if (a == "--operator-key-file") o.operatorKeyFile = next();
    else if (a == "--print-operator-key") o.printKey = true;
    else if (a == "--installer") o.installer = next();
    else if (a == "--installer-version") o.installerVersion = next();
    else if (a == "--update-fault") o.fault = next();
    else if (a == "--slow-bytes-per-second") o.slowRate = toInt(a.c_str(), next());
    else if (a == "--code-ttl") o.limits.codeTtlSeconds = toInt(a.c_str(), next());
    else if (a == "--join-max-failures") o.limits.joinMaxFailures = toInt(a.c_str(), next());
    else if (a == "--join-window") o.limits.joinWindowSeconds = toInt(a.c_str(), next());
    else if (a == "--closed-retention") o.limits.closedRetentionSeconds = toInt(a.c_str(), next());
    else if (a == "--max-threads") o.maxThreads = static_cast<size_t>(toInt(a.c_str(), next()));
    else if (a == "--port-file") o.portFile = next();
    else if (a == "--quiet") o.quiet = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "kavelo-devserver: unknown option %s\n%s", a.c_str(), kUsage);
      std::exit(2);
    }
  }
  // Without HTTPS and without a plain port there would be nothing to listen on.
  if (!o.https && o.httpPort < 0) {
    std::fprintf(stderr, "kavelo-devserver: --no-https needs --http-port\n");
    std::exit(2);
  }
  // Falls back to $XDG_STATE_HOME/kavelo-devserver, else $HOME/.local/state/kavelo-devserver, else
  // the same path under /tmp.
  if (o.stateDir.empty()) {
    const char *xdg = std::getenv("XDG_STATE_HOME");
    const char *home = std::getenv("HOME");
    o.stateDir = xdg && *xdg ? std::string(xdg) + "/kavelo-devserver"
                             : std::string(home ? home : "/tmp") + "/.local/state/kavelo-devserver";
  }
  return o;
}

// The key file takes precedence over $KV_OPERATOR_KEY, which takes precedence over a fresh random
// token; generated is set only for the last case.
std::string loadOperatorKey(const Options &o, bool &generated) {
  generated = false;
  std::string key;
  if (!o.operatorKeyFile.empty()) {
    std::ifstream in(o.operatorKeyFile);
    // Only the first line of the file is read; an unreadable or empty file leaves the key empty
    // and stops the start.
    std::getline(in, key);
    if (key.empty()) {
      std::fprintf(stderr, "kavelo-devserver: no operator key in %s\n", o.operatorKeyFile.c_str());
      std::exit(2);
    }
  } else if (const char *env = std::getenv("KV_OPERATOR_KEY"); env && *env) {
    key = env;
  } else {
    key = randomToken();
    generated = true;
  }
  while (!key.empty() && (key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return key;
}

void configure(httplib::Server &svr, Store &store, UpdatePublisher &updates, const std::string &key,
               const Options &o) {
  size_t maxThreads = o.maxThreads;
  // Each server gets a task queue built from this factory, with the same thread limit.
  svr.new_task_queue = [maxThreads] { return new ElasticPool(8, maxThreads); };
  // A very high count means connections are, in practice, closed only by the idle timeout.
  svr.set_keep_alive_max_count(100000);
  svr.set_keep_alive_timeout(30);  // the agents retire idle connections after 30 s
  svr.set_read_timeout(30);
  svr.set_write_timeout(30);
  svr.set_tcp_nodelay(true);
  // Bodies larger than the largest file are refused before they are read.
  svr.set_payload_max_length(size_t(store.limits().maxFileBytes) + (1 << 20));
  // Fills in a JSON error body only for answers that have none, such as httplib's own 404 or 413.
  svr.set_error_handler([](const httplib::Request &, httplib::Response &res) {
    if (!res.body.empty()) return;
    if (res.status == 413) sendError(res, ApiError(413, "REQUEST_TOO_LARGE", msg::kBodyTooLarge));
    else if (res.status == 404) sendError(res, ApiError(404, "NOT_FOUND", msg::kNotFound));
    else if (res.status >= 400) sendError(res, ApiError(res.status, "HTTP_ERROR", msg::kInvalidJson));
  });
  // Returning Unhandled lets normal routing continue; only the thread priority is changed here.
  svr.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
    // Decided before the body is read, which is where a bulk upload spends its time.
    setBulkPriority(req.method == "PUT");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  bool quiet = o.quiet;
  // The logger runs after each request, so it is also where a thread lowered for a PUT gets its
  // priority back before the pool reuses it.
  svr.set_logger([quiet](const httplib::Request &req, const httplib::Response &res) {
    setBulkPriority(false);
    // NB: only method, path and status: credentials travel in headers and are never logged.
    if (quiet || res.status < 400) return;
    std::time_t t = std::time(nullptr);
    char ts[16];
    std::strftime(ts, sizeof ts, "%H:%M:%S", std::gmtime(&t));
    std::fprintf(stderr, "%s %d %s %s from %s\n", ts, res.status, req.method.c_str(), req.path.c_str(),
                 req.remote_addr.c_str());
  });
  addAgentRoutes(svr, store);
  addOperatorRoutes(svr, store, updates, key);
  addUpdateRoutes(svr, updates);
  addPageRoutes(svr);
}

}  // namespace

int main(int argc, char **argv) {
  Options o = parse(argc, argv);
  // Line buffering makes each status line reach a pipe at once, so a test reading stdout sees
  // "ready" without waiting.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // Signals are taken by sigwait below, so every thread must block them.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  // Masked before any thread exists, so every thread created later inherits the mask and the
  // signals reach only sigwait.
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  // Writing to a socket the peer closed then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  bool generated = false;
  std::string key = loadOperatorKey(o, generated);
  Store store(o.limits);
  UpdatePublisher updates;
  if (!o.installer.empty()) {
    std::string err = updates.publishFile(o.installer, o.installerVersion);
    if (!err.empty()) {
      std::fprintf(stderr, "kavelo-devserver: %s\n", err.c_str());
      return 1;
    }
  }
  if (!o.fault.empty()) {
    try {
      // configure refuses an unknown fault name by throwing ApiError, which ends the start with
      // status 2.
      updates.configure(json{{"fault", o.fault}, {"slowBytesPerSecond", o.slowRate}});
    } catch (const ApiError &) {
      std::fprintf(stderr, "kavelo-devserver: unknown update fault %s\n", o.fault.c_str());
      return 2;
    }
  } else {
    updates.configure(json{{"slowBytesPerSecond", o.slowRate}});
  }

  std::printf("KAVELO development server\n");
  std::printf("state folder: %s\n", o.stateDir.c_str());

  std::unique_ptr<httplib::Server> tls, plain;
  int tlsPort = 0, plainPort = 0;
  if (o.https) {
    DevTlsFiles files;
    std::string err = ensureDevTls(o.stateDir, files);
    if (!err.empty()) {
      std::fprintf(stderr, "kavelo-devserver: %s\n", err.c_str());
      return 1;
    }
    std::printf("development CA: %s%s\n", files.caCert.c_str(), files.created ? " (created now)" : "");
    std::printf("  to trust it on this machine (Wine's WinHTTP uses the same store):\n"
                "    cp %s /usr/local/share/ca-certificates/kavelo-dev-ca.crt && update-ca-certificates\n",
                files.caCert.c_str());
    // The server loads the certificate and key written by ensureDevTls.
    auto s = std::make_unique<httplib::SSLServer>(files.cert.c_str(), files.key.c_str());
    if (!s->is_valid()) {
      std::fprintf(stderr, "kavelo-devserver: cannot load %s\n", files.cert.c_str());
      return 1;
    }
    // TLS versions below 1.2 are refused.
    SSL_CTX_set_min_proto_version(s->ssl_context(), TLS1_2_VERSION);
    tls = std::move(s);
    configure(*tls, store, updates, key, o);
    // bind_to_any_port returns the chosen port; a failed fixed bind becomes -1, and either failure
    // leaves a value of 0 or below.
    tlsPort = o.port == 0 ? tls->bind_to_any_port(o.bind) : (tls->bind_to_port(o.bind, o.port) ? o.port : -1);
    if (tlsPort <= 0) {
      std::fprintf(stderr, "kavelo-devserver: cannot listen on %s:%d\n", o.bind.c_str(), o.port);
      return 1;
    }
  }
  if (o.httpPort >= 0) {
    plain = std::make_unique<httplib::Server>();
    configure(*plain, store, updates, key, o);
    plainPort = o.httpPort == 0 ? plain->bind_to_any_port(o.bind)
                                : (plain->bind_to_port(o.bind, o.httpPort) ? o.httpPort : -1);
    if (plainPort <= 0) {
      std::fprintf(stderr, "kavelo-devserver: cannot listen on %s:%d\n", o.bind.c_str(), o.httpPort);
      return 1;
    }
  }
  // Published addresses use 443 when there is no HTTPS server.
  updates.setAddress(o.publicHost, tlsPort ? tlsPort : 443, plainPort);

  if (generated || o.printKey) {
    // A generated key is shown only by its first four characters unless --print-operator-key is
    // given.
    if (o.printKey) std::printf("operator key: %s\n", key.c_str());
    else std::printf("operator key: %.4s... (generated; pass --print-operator-key to show it)\n", key.c_str());
  }
  {
    UpdateState u = updates.snapshot();
    if (u.installer)
      std::printf("update manifest: version %s, %zu bytes, sha256 %s\n", u.version.c_str(), u.installer->size(),
                  u.sha256.c_str());
    else
      std::printf("update manifest: nothing published (--installer FILE)\n");
  }

  std::vector<std::thread> threads;
  // The lambdas capture by reference; tls and plain stay alive because main joins these threads
  // before returning.
  if (tls) threads.emplace_back([&] { tls->listen_after_bind(); });
  if (plain) threads.emplace_back([&] { plain->listen_after_bind(); });
  // The sockets already listen (bound above), so clients may connect from here on.

  if (!o.portFile.empty()) {
    // Written under a temporary name and renamed, so a watcher never reads a partly written port
    // file.
    std::string tmp = o.portFile + ".tmp";
    {
      std::ofstream out(tmp);
      out << json{{"https", tlsPort}, {"http", plainPort}}.dump() << "\n";
    }
    fs::rename(tmp, o.portFile);
  }
  if (tls) std::printf("listening on https://%s:%d\n", o.bind.c_str(), tlsPort);
  if (plain) std::printf("listening on http://%s:%d\n", o.bind.c_str(), plainPort);
  // Printed after the port file is in place, so a test waiting for "ready" can read the ports at
  // once.
  std::printf("ready\n");
  std::fflush(stdout);

  int sig = 0;
  // Blocks the main thread until SIGINT or SIGTERM.
  sigwait(&sigs, &sig);
  std::printf("stopping (signal %d)\n", sig);
  store.shutdown();
  if (tls) tls->stop();
  if (plain) plain->stop();
  // The listen threads return after stop, and they are joined before the Store and the publisher
  // go out of scope.
  for (auto &t : threads) t.join();
  return 0;
}

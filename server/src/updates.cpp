/*
 * Serves an installer update manifest and download over HTTP, with one switchable fault at a time.
 * UpdatePublisher keeps every setting in one mutex-guarded UpdateState: publishFile loads the
 * installer bytes and digest, setAddress sets the host and ports used in URLs, and configure
 * applies validated operator changes. Each request handler takes a snapshot copy and works without
 * the lock; the installer is shared by pointer, so a download keeps the bytes it started with even
 * if a new file is published meanwhile. Manifest and installer each have a second "moved" route
 * that skips the redirect faults.
 */
#include "updates.h"

#include "api_error.h"
#include "crypto.h"
#include "fields.h"
#include "http_util.h"
#include "routes.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

namespace kvs {

namespace {
// The allowed fault names; the empty one matches none of the handlers' checks, so setting it turns
// faults off.
const std::set<std::string> kFaults = {"",           "broken-manifest",  "wrong-digest", "short-body",
                                       "redirect",   "redirect-offhost", "redirect-http", "redirect-loop",
                                       "slow-body",  "slow-manifest",    "manifest-status"};
const char *kInstallerPath = "/download/KAVELOREMOTE_Setup.exe";
const char *kManifestPath = "/download/update-manifest.json";
}  // namespace

std::string UpdatePublisher::publishFile(const std::string &path, const std::string &version) {
  std::ifstream in(path, std::ios::binary);
  // Returns before taking the lock, so a failed read leaves the earlier publication in place.
  if (!in) return "cannot read installer " + path;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::lock_guard<std::mutex> lk(m_mutex);
  // Digest, bytes and version change together under the lock, so a snapshot never pairs one file's
  // bytes with another's digest.
  m_state.sha256 = sha256Hex(bytes);
  m_state.installer = std::make_shared<const std::string>(std::move(bytes));
  m_state.version = version;
  return "";
}

void UpdatePublisher::setAddress(const std::string &host, int httpsPort, int httpPort) {
  std::lock_guard<std::mutex> lk(m_mutex);
  m_state.publicHost = host;
  m_state.publicPort = httpsPort;
  m_state.httpPort = httpPort;
}

UpdateState UpdatePublisher::snapshot() {
  std::lock_guard<std::mutex> lk(m_mutex);
  return m_state;
}

nlohmann::ordered_json UpdatePublisher::manifest() {
  UpdateState s = snapshot();
  std::string origin = "https://" + s.publicHost + (s.publicPort == 443 ? "" : ":" + std::to_string(s.publicPort));
  // Kept in the documented order, so a cut manifest ("broken-manifest") still starts like one.
  return nlohmann::ordered_json{{"product", "KAVELOREMOTE"},
              {"version", s.version},
              {"installerUrl", origin + kInstallerPath},
              {"installerSha256", s.sha256},
              {"installerBytes", s.installer ? int64_t(s.installer->size()) : 0},
              {"mandatory", false}};
}

// The caller must hold m_mutex; describe and configure both call it under their lock.
json UpdatePublisher::describeLocked() const {
  return json{{"published", bool(m_state.installer)},
              {"version", m_state.version},
              {"installerBytes", m_state.installer ? int64_t(m_state.installer->size()) : 0},
              {"installerSha256", m_state.sha256},
              {"fault", m_state.fault},
              {"status", m_state.faultStatus},
              {"slowBytesPerSecond", m_state.slowBytesPerSecond},
              {"manifest", m_state.manifestOverride}};
}

json UpdatePublisher::describe() {
  std::lock_guard<std::mutex> lk(m_mutex);
  return describeLocked();
}

// The scalar fields are all checked before the lock is taken, so a rejected value among them
// changes nothing; absent fields keep their current values.
json UpdatePublisher::configure(const json &body) {
  auto fault = optString(body, "fault", 40);
  if (fault && !kFaults.count(*fault)) invalidField("fault");
  auto status = optInt(body, "status", 100, 599);
  auto rate = optInt(body, "slowBytesPerSecond", 1, 1 << 30);
  auto version = optString(body, "version", 64);
  std::lock_guard<std::mutex> lk(m_mutex);
  if (fault) m_state.fault = *fault;
  if (status) m_state.faultStatus = static_cast<int>(*status);
  if (rate) m_state.slowBytesPerSecond = static_cast<int>(*rate);
  if (version) m_state.version = *version;
  auto it = body.find("manifest");
  if (it != body.end()) {
    // Only null or an object is accepted; null clears the override, since the manifest route
    // serves it only when it is an object.
    if (!it->is_null() && !it->is_object()) invalidField("manifest");
    m_state.manifestOverride = *it;
  }
  return describeLocked();
}

namespace {

// Sends `body` at about `rate` bytes a second, in pieces of a tenth of a second.
void trickle(httplib::Response &res, std::shared_ptr<const std::string> body, const char *type, int rate) {
  // Each piece is a tenth of the rate, at least one byte. Rate 65536 gives 6553-byte pieces, about
  // 65530 bytes a second; any rate below 10 gives one-byte pieces, so 10 bytes a second.
  size_t piece = std::max<size_t>(1, size_t(rate) / 10);
  // The lambda holds its own pointer to the body, keeping the bytes alive until the response
  // finishes.
  res.set_content_provider(body->size(), type, [body, piece](size_t offset, size_t length, httplib::DataSink &sink) {
    // Each provider call sleeps 100 ms and then writes at most one piece, so the body's size sets
    // how many calls are made.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return sink.write(body->data() + offset, std::min(length, piece));
  });
}

void redirect(httplib::Response &res, const std::string &location) {
  // A 302 with an empty body; no-store keeps the redirect from being cached.
  res.status = 302;
  res.set_header("Location", location);
  res.set_header("Cache-Control", "no-store");
  res.set_content("", "text/plain");
}

}  // namespace

void addUpdateRoutes(httplib::Server &svr, UpdatePublisher &updates) {
  // afterRedirect is true only on the moved route, so redirect faults fire on the first request
  // and the "redirect" fault ends after one hop.
  auto serveManifest = [&updates](const httplib::Request &req, httplib::Response &res, bool afterRedirect) {
    UpdateState s = updates.snapshot();
    std::string origin = "https://" + s.publicHost + (s.publicPort == 443 ? "" : ":" + std::to_string(s.publicPort));
    // The t parameter, URL-encoded, is carried to every redirect target except the loop route.
    std::string query = req.has_param("t") ? "?t=" + urlEncode(req.get_param_value("t")) : "";
    if (!afterRedirect) {
      if (s.fault == "redirect") return redirect(res, origin + "/download/moved/update-manifest.json" + query);
      if (s.fault == "redirect-offhost")
        return redirect(res, "https://offhost.invalid/download/update-manifest.json" + query);
      if (s.fault == "redirect-http")
        return redirect(res, "http://" + s.publicHost + ":" + std::to_string(s.httpPort ? s.httpPort : 80) +
                                 kManifestPath + query);
      // The loop route ignores the query and keeps redirecting.
      if (s.fault == "redirect-loop") return redirect(res, origin + "/download/loop/1");
    }
    // Checked before publication, so the chosen status is served even when nothing is published.
    if (s.fault == "manifest-status") {
      res.status = s.faultStatus;
      res.set_content("", "text/plain");
      return;
    }
    // An object override is served as is in place of the generated manifest, even when no
    // installer is published.
    nlohmann::ordered_json doc =
        s.manifestOverride.is_object() ? nlohmann::ordered_json(s.manifestOverride) : updates.manifest();
    if (!s.manifestOverride.is_object() && !s.installer) {
      sendError(res, ApiError(404, "UPDATE_NOT_PUBLISHED", msg::kUpdateNotPublished));
      return;
    }
    if (s.fault == "wrong-digest" && doc.contains("installerSha256")) {
      // Still 64 hex digits, so only the comparison after the download can catch it.
      std::string d = doc["installerSha256"].get<std::string>();
      // Every character becomes '1' if it was '0' and '0' otherwise, so "a0f3" becomes "0100".
      for (auto &c : d) c = c == '0' ? '1' : '0';
      doc["installerSha256"] = d;
    }
    std::string text = doc.dump();
    // Keeps the first half of the serialized text; a 200-character manifest is cut to 100.
    if (s.fault == "broken-manifest") text = text.substr(0, text.size() / 2);
    res.set_header("Cache-Control", "no-store");
    // The manifest is then trickled at slowBytesPerSecond instead of sent at once.
    if (s.fault == "slow-manifest") {
      trickle(res, std::make_shared<const std::string>(text), "application/json", s.slowBytesPerSecond);
      return;
    }
    res.status = 200;
    res.set_content(text, "application/json");
  };
  svr.Get(kManifestPath, [serveManifest](const httplib::Request &req, httplib::Response &res) {
    serveManifest(req, res, false);
  });
  svr.Get("/download/moved/update-manifest.json", [serveManifest](const httplib::Request &req, httplib::Response &res) {
    serveManifest(req, res, true);
  });
  // The step number has one to three digits.
  svr.Get(R"(/download/loop/(\d{1,3}))", [&updates](const httplib::Request &req, httplib::Response &res) {
    UpdateState s = updates.snapshot();
    std::string origin = "https://" + s.publicHost + (s.publicPort == 443 ? "" : ":" + std::to_string(s.publicPort));
    int n = std::stoi(req.matches[1]);
    // Step n leads to n + 1, and from 100 on back to 1, so the chain never ends: /loop/7 leads to
    // /loop/8, /loop/100 to /loop/1.
    redirect(res, origin + "/download/loop/" + std::to_string(n >= 100 ? 1 : n + 1));
  });

  auto serveInstaller = [&updates](const httplib::Request &req, httplib::Response &res, bool afterRedirect) {
    UpdateState s = updates.snapshot();
    std::string origin = "https://" + s.publicHost + (s.publicPort == 443 ? "" : ":" + std::to_string(s.publicPort));
    std::string query;
    // v and t are forwarded only when v is present, with t appended alongside it.
    if (req.has_param("v"))
      query = "?v=" + urlEncode(req.get_param_value("v")) + "&t=" + urlEncode(req.get_param_value("t"));
    if (!afterRedirect) {
      if (s.fault == "redirect") return redirect(res, origin + "/download/moved/KAVELOREMOTE_Setup.exe" + query);
      if (s.fault == "redirect-offhost")
        return redirect(res, "https://offhost.invalid/download/KAVELOREMOTE_Setup.exe" + query);
      if (s.fault == "redirect-http")
        return redirect(res, "http://" + s.publicHost + ":" + std::to_string(s.httpPort ? s.httpPort : 80) +
                                 kInstallerPath + query);
      if (s.fault == "redirect-loop") return redirect(res, origin + "/download/loop/1");
    }
    // Unlike the manifest, the installer has no override, so nothing published means 404 here.
    if (!s.installer) {
      sendError(res, ApiError(404, "UPDATE_NOT_PUBLISHED", msg::kUpdateNotPublished));
      return;
    }
    auto body = s.installer;
    // short-body serves one byte less than the published file while the manifest still reports the
    // full size and digest.
    if (s.fault == "short-body") body = std::make_shared<const std::string>(body->substr(0, body->size() - 1));
    res.set_header("Cache-Control", "no-store");
    if (s.fault == "slow-body") {
      trickle(res, body, "application/octet-stream", s.slowBytesPerSecond);
      return;
    }
    res.status = 200;
    // The normal download streams straight from the shared bytes in pieces of at most 256 KiB.
    res.set_content_provider(body->size(), "application/octet-stream",
                             [body](size_t offset, size_t length, httplib::DataSink &sink) {
                               return sink.write(body->data() + offset, std::min<size_t>(length, 256 * 1024));
                             });
  };
  svr.Get(kInstallerPath, [serveInstaller](const httplib::Request &req, httplib::Response &res) {
    serveInstaller(req, res, false);
  });
  svr.Get("/download/moved/KAVELOREMOTE_Setup.exe", [serveInstaller](const httplib::Request &req, httplib::Response &res) {
    serveInstaller(req, res, true);
  });
}

}  // namespace kvs

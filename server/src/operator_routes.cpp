// The operator's JSON API under /api/operator, guarded by the operator key. Built for a web
// console: every answer is JSON except the frame and file bytes.
#include "crypto.h"
#include "fields.h"
#include "http_util.h"
#include "routes.h"
#include "updates.h"

namespace kvs {

namespace {

// Each {id} in a route becomes this capture group. A route with two ids therefore yields
// req.matches[1] and req.matches[2]. An id longer than 64 characters, or one holding '/', '.' or
// '-', does not match the route at all.
const char *kId = "([A-Za-z0-9_]{1,64})";

// Expands every literal "{id}" and adds the "/api/operator" prefix. For example,
// "/sessions/{id}/commands/{id}" becomes
// "/api/operator/sessions/([A-Za-z0-9_]{1,64})/commands/([A-Za-z0-9_]{1,64})". A '{' that does not
// start "{id}" is copied unchanged, and compare near the end of the string just sees a shorter,
// unequal text.
std::string path(const std::string &pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && pattern.compare(i, 4, "{id}") == 0) {
      out += kId;
      // Together with the loop's ++i, this skips the rest of "id}".
      i += 3;
    } else {
      out += pattern[i];
    }
  }
  return "/api/operator" + out;
}

// An absent ?wait= means 0 ms. A value that does not parse or lies outside 0..1000000000 goes to
// invalidField("wait"). The min runs on int64 before the cast, so the int never exceeds max:
// wait=60000 with max 20000 gives 20000.
int waitParam(const httplib::Request &req, int64_t max) {
  int64_t wait = 0;
  if (req.has_param("wait") && !parseInt(req.get_param_value("wait"), 0, 1000000000, wait))
    invalidField("wait");
  return static_cast<int>(std::min(wait, max));
}

}  // namespace

void addOperatorRoutes(httplib::Server &svr, Store &store, UpdatePublisher &updates, const std::string &operatorKey) {
  std::string keyDigest = sha256Raw(operatorKey);
  // NB: digests of equal length are compared, so neither the key's length nor its content
  // shows in the time an answer takes.
  auto guard = [keyDigest](JsonHandler h) {
    return wrap([keyDigest, h](const httplib::Request &req, httplib::Response &res) {
      // A bearer token takes precedence, and X-Operator-Key is read only when there is none. Both
      // checks run before h, so a request without a valid key never reaches the store.
      std::string given = bearerToken(req);
      if (given.empty()) given = req.get_header_value("X-Operator-Key");
      if (given.empty()) throw ApiError(401, "OPERATOR_KEY_REQUIRED", msg::kOperatorKeyRequired);
      if (!constantTimeEquals(sha256Raw(given), keyDigest))
        throw ApiError(401, "OPERATOR_KEY_INVALID", msg::kOperatorKeyInvalid);
      return h(req, res);
    });
  };

  // Every handler captures store (and later updates) by reference, so both must outlive svr.
  svr.Get(path("/sessions"), guard([&store](const httplib::Request &, httplib::Response &) {
            return store.listSessions();
          }));
  svr.Post(path("/sessions"), guard([&store](const httplib::Request &req, httplib::Response &res) {
             res.status = 201;
             return store.createCustomerSession(jsonBody(req));
           }));
  svr.Get(path("/sessions/{id}"), guard([&store](const httplib::Request &req, httplib::Response &) {
            return store.getSession(req.matches[1]);
          }));
  svr.Post(path("/sessions/{id}/pause"), guard([&store](const httplib::Request &req, httplib::Response &) {
             json body = jsonBody(req);
             // "pause" must be a boolean in the body; its value goes straight to
             // setPausedByOperator.
             return store.setPausedByOperator(req.matches[1], reqBool(body, "pause"));
           }));
  svr.Post(path("/sessions/{id}/end"), guard([&store](const httplib::Request &req, httplib::Response &) {
             json body = jsonBody(req);
             return store.endByOperator(req.matches[1], strField(body, "reason", 500));
           }));
  svr.Post(path("/sessions/{id}/commands"), guard([&store](const httplib::Request &req, httplib::Response &res) {
             res.status = 201;
             return store.queueCommand(req.matches[1], jsonBody(req));
           }));
  svr.Get(path("/sessions/{id}/commands/{id}"), guard([&store](const httplib::Request &req, httplib::Response &) {
            // The first capture is the session and the second is the command. The caller may wait
            // up to 20000 ms for it.
            return store.getCommand(req.matches[1], req.matches[2], waitParam(req, 20000));
          }));
  // This handler writes the JPEG and its headers into res itself and returns a null json.
  svr.Get(path("/sessions/{id}/frame"), guard([&store](const httplib::Request &req, httplib::Response &res) -> json {
            int64_t after = 0;
            // ?after= defaults to 0 and is limited to 0..INT64_MAX/2. It is passed with the wait
            // to latestFrame; the caller can send back a frame's X-KAVELO-Frame-Seq here.
            if (req.has_param("after") && !parseInt(req.get_param_value("after"), 0, INT64_MAX / 2, after))
              invalidField("after");
            Frame f = store.latestFrame(req.matches[1], after, waitParam(req, 20000));
            res.status = 200;
            res.set_header("Cache-Control", "no-store");
            res.set_header("X-KAVELO-Frame-Seq", std::to_string(f.seq));
            res.set_header("X-KAVELO-Screen-Left", std::to_string(f.left));
            res.set_header("X-KAVELO-Screen-Top", std::to_string(f.top));
            res.set_header("X-KAVELO-Screen-Width", std::to_string(f.width));
            res.set_header("X-KAVELO-Screen-Height", std::to_string(f.height));
            res.set_header("X-KAVELO-Captured-At", f.capturedAt);
            res.set_content(*f.jpeg, "image/jpeg");
            return nullptr;
          }));
  svr.Get(path("/sessions/{id}/file-transfers"), guard([&store](const httplib::Request &req, httplib::Response &) {
            return store.listTransfersForOperator(req.matches[1]);
          }));
  // The file's bytes are the body; its name comes in the query (?filename=).
  svr.Post(path("/sessions/{id}/file-transfers"), guard([&store](const httplib::Request &req, httplib::Response &res) {
             // httplib returns an empty string when ?filename= is missing, and that empty name is
             // handed to offerFile as is.
             std::string name = req.get_param_value("filename");
             res.status = 201;
             return store.offerFile(req.matches[1], name, req.body);
           }));
  svr.Get(path("/sessions/{id}/file-transfers/{id}/content"),
          guard([&store](const httplib::Request &req, httplib::Response &res) -> json {
            // Two captures again: session id, then transfer id. The name is percent-encoded by
            // urlEncode in the filename* form, so names outside ASCII reach the browser intact.
            Transfer t = store.customerFile(req.matches[1], req.matches[2]);
            res.status = 200;
            res.set_header("X-KAVELO-SHA256", t.sha256);
            res.set_header("Content-Disposition",
                           "attachment; filename*=UTF-8''" + urlEncode(t.filename));
            res.set_content(*t.content, "application/octet-stream");
            return nullptr;
          }));
  svr.Post(path("/sessions/{id}/file-requests"), guard([&store](const httplib::Request &req, httplib::Response &res) {
             json body = jsonBody(req);
             json payload = json::object();
             // maxFileBytes is optional. When absent, the payload is an empty object. The request
             // is queued like any /commands body, with the type fixed to REQUEST_FILE_UPLOAD, so
             // the caller can follow it by command id.
             if (auto v = optInt(body, "maxFileBytes", 0, INT64_MAX)) payload["maxFileBytes"] = *v;
             res.status = 201;
             return store.queueCommand(req.matches[1], json{{"type", "REQUEST_FILE_UPLOAD"}, {"payload", payload}});
           }));

  svr.Get(path("/devices"), guard([&store](const httplib::Request &, httplib::Response &) {
            return store.listDevices();
          }));
  svr.Patch(path("/devices/{id}"), guard([&store](const httplib::Request &req, httplib::Response &) {
              return store.renameDevice(req.matches[1], jsonBody(req));
            }));
  svr.Post(path("/devices/{id}/sessions"), guard([&store](const httplib::Request &req, httplib::Response &res) {
             res.status = 201;
             return store.openDeviceSession(req.matches[1], jsonBody(req));
           }));
  svr.Post(path("/devices/{id}/revoke"), guard([&store](const httplib::Request &req, httplib::Response &) {
             return store.revokeDevice(req.matches[1]);
           }));

  // /update is served by the UpdatePublisher, not the Store, yet is guarded by the same key.
  svr.Get(path("/update"), guard([&updates](const httplib::Request &, httplib::Response &) {
            return updates.describe();
          }));
  svr.Put(path("/update"), guard([&updates](const httplib::Request &req, httplib::Response &) {
            return updates.configure(jsonBody(req));
          }));
}

}  // namespace kvs

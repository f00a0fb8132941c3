// Requests of the customer and POS agents.
#include "crypto.h"
#include "http_util.h"
#include "routes.h"

namespace kvs {

namespace {

// NB: tokens are looked up by their SHA-256 only; the raw token is never stored or logged.
// Credentials are checked before anything of the body, so a caller without one learns nothing
// about what the call would accept.
std::string customerToken(Store &store, const httplib::Request &req) {
  // bearerToken gives an empty text when there is no "Bearer " header; the 256-character cap
  // bounds the hashing work before any lookup.
  std::string t = bearerToken(req);
  if (t.empty()) throw ApiError(401, "CUSTOMER_TOKEN_REQUIRED", msg::kCustomerTokenRequired);
  if (t.size() > 256) throw ApiError(401, "CUSTOMER_TOKEN_INVALID", msg::kCustomerTokenInvalid);
  // Store calls receive this raw 32-byte digest in place of the token itself.
  std::string hash = sha256Raw(t);
  store.checkCustomerToken(hash);
  return hash;
}

// Same steps as customerToken, for the POS agent's device credential and with DEVICE_* error
// codes.
std::string deviceToken(Store &store, const httplib::Request &req) {
  std::string t = bearerToken(req);
  if (t.empty()) throw ApiError(401, "DEVICE_TOKEN_REQUIRED", msg::kDeviceTokenRequired);
  if (t.size() > 256) throw ApiError(401, "DEVICE_TOKEN_INVALID", msg::kDeviceTokenInvalid);
  std::string hash = sha256Raw(t);
  store.checkDeviceToken(hash);
  return hash;
}

// A missing header reads as empty text, which parseInt refuses, so every header passed here is
// required; e.g. a width of 0 fails its lower bound of 1 and gives 400 INVALID_FRAME naming
// X-KAVELO-Screen-Width.
int screenHeader(const httplib::Request &req, const char *name, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!parseInt(req.get_header_value(name), lo, hi, v))
    throw ApiError(400, "INVALID_FRAME", std::string(msg::kFrameInvalid) + " (" + name + ")");
  // Every range passed in lies within ±1000000, so the narrowing to int loses nothing.
  return static_cast<int>(v);
}

// The digest header lets the client check the bytes it receives against what the store holds.
void sendBytes(httplib::Response &res, const Transfer &t) {
  res.status = 200;
  res.set_header("X-KAVELO-SHA256", t.sha256);
  res.set_header("Cache-Control", "no-store");
  // The lambda holds its own shared_ptr copy, so the bytes stay alive for as long as httplib keeps
  // the provider, independent of the store.
  auto content = t.content;
  res.set_content_provider(content->size(), "application/octet-stream",
                           [content](size_t offset, size_t length, httplib::DataSink &sink) {
                             // Each call writes at most 128 KiB starting at the offset httplib
                             // passes, and httplib calls again with the advanced offset until the
                             // announced size is sent.
                             return sink.write(content->data() + offset, std::min<size_t>(length, 128 * 1024));
                           });
}

}  // namespace

void addAgentRoutes(httplib::Server &svr, Store &store) {
  // Joining needs no credential; the caller's address goes to Store::join, alongside the join
  // limits the store receives from the command line.
  svr.Post("/api/customer/join", wrap([&store](const httplib::Request &req, httplib::Response &) {
             JoinResult r = store.join(req.remote_addr, jsonBody(req));
             return json{{"token", r.token}, {"session", r.session}};
           }));
  svr.Post("/api/customer/consent", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.consent(customerToken(store, req), jsonBody(req));
           }));
  svr.Post("/api/customer/remote/heartbeat", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.sessionHeartbeat(customerToken(store, req), jsonBody(req));
           }));
  svr.Post("/api/customer/pause", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.pause(customerToken(store, req), jsonBody(req));
           }));
  svr.Post("/api/customer/remote/disconnect", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.disconnect(customerToken(store, req), jsonBody(req));
           }));
  svr.Post("/api/customer/end", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.end(customerToken(store, req), jsonBody(req));
           }));
  svr.Put("/api/customer/remote/frame", wrap([&store](const httplib::Request &req, httplib::Response &) {
            // The credential is checked as its own statement, so it happens before anything about
            // the body is examined.
            std::string token = customerToken(store, req);
            // Frames have their own size cap and are checked against it before any content checks.
            if (req.body.size() > kMaxFrameBytes) throw ApiError(413, "FRAME_TOO_LARGE", msg::kFrameTooLarge);
            const std::string &b = req.body;
            // A JPEG starts with the bytes FF D8 FF; anything shorter than four bytes or without
            // that start is refused.
            if (b.size() < 4 || (unsigned char)b[0] != 0xFF || (unsigned char)b[1] != 0xD8 ||
                (unsigned char)b[2] != 0xFF)
              throw ApiError(400, "INVALID_FRAME", msg::kFrameInvalid);
            Frame f;
            f.left = screenHeader(req, "X-KAVELO-Screen-Left", -1000000, 1000000);
            f.top = screenHeader(req, "X-KAVELO-Screen-Top", -1000000, 1000000);
            f.width = screenHeader(req, "X-KAVELO-Screen-Width", 1, 1000000);
            f.height = screenHeader(req, "X-KAVELO-Screen-Height", 1, 1000000);
            // A missing Captured-At header reads as empty and passes this check; otherwise at most
            // 40 characters of digits and date punctuation are allowed.
            f.capturedAt = req.get_header_value("X-KAVELO-Captured-At");
            if (f.capturedAt.size() > 40 || f.capturedAt.find_first_not_of("0123456789-:.TZ+") != std::string::npos)
              throw ApiError(400, "INVALID_FRAME", std::string(msg::kFrameInvalid) + " (X-KAVELO-Captured-At)");
            // The request object is the server's own (non-const) and is dropped after this
            // handler, so its body is moved instead of copied: frames are the bulk of the traffic.
            f.jpeg = std::make_shared<const std::string>(std::move(const_cast<std::string &>(req.body)));
            return store.putFrame(token, std::move(f));
          }));
  svr.Get("/api/customer/remote/commands", wrap([&store](const httplib::Request &req, httplib::Response &) {
            std::string token = customerToken(store, req);
            // Both parameters default to 0 when absent.
            int64_t after = 0, wait = 0;
            if (req.has_param("after") && !parseInt(req.get_param_value("after"), 0, INT64_MAX / 2, after))
              throw ApiError(400, "INVALID_REQUEST", "요청 값이 올바르지 않습니다: after");
            if (req.has_param("wait") && !parseInt(req.get_param_value("wait"), 0, 1000000000, wait))
              throw ApiError(400, "INVALID_REQUEST", "요청 값이 올바르지 않습니다: wait");
            // The agents' request time-out is 20 s; 8 s keeps every poll well inside it.
            if (wait > 8000) wait = 8000;
            return store.pollCommands(token, after, static_cast<int>(wait));
          }));
  svr.Post("/api/customer/remote/command-result", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.commandResult(customerToken(store, req), jsonBody(req));
           }));
  svr.Get("/api/customer/file-transfers", wrap([&store](const httplib::Request &req, httplib::Response &) {
            return store.listTransfers(customerToken(store, req));
          }));
  svr.Post("/api/customer/file-transfers", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.announceUpload(customerToken(store, req), jsonBody(req));
           }));
  // The id must be 1 to 64 letters, digits or underscores; other paths match no route and get the
  // JSON 404 from the error handler.
  svr.Post(R"(/api/customer/file-transfers/([A-Za-z0-9_]{1,64})/decision)",
           wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.decideTransfer(customerToken(store, req), req.matches[1], jsonBody(req));
           }));
  svr.Get(R"(/api/customer/file-transfers/([A-Za-z0-9_]{1,64})/download)",
          wrap([&store](const httplib::Request &req, httplib::Response &res) -> json {
            sendBytes(res, store.downloadTransfer(customerToken(store, req), req.matches[1]));
            return nullptr;
          }));
  svr.Put(R"(/api/customer/file-transfers/([A-Za-z0-9_]{1,64})/content)",
          wrap([&store](const httplib::Request &req, httplib::Response &) {
            std::string token = customerToken(store, req);
            // The file body is moved into the store as frames are; its size is bounded earlier by
            // the server's payload limit.
            return store.uploadContent(token, req.matches[1], std::move(const_cast<std::string &>(req.body)));
          }));

  // Registration needs no credential; the answer carries the new device token together with the
  // recovered and reregistered flags from the store.
  svr.Post("/api/agent/self-register", wrap([&store](const httplib::Request &req, httplib::Response &) {
             RegisterResult r = store.selfRegister(jsonBody(req));
             return json{{"token", r.token}, {"device", r.device}, {"recovered", r.recovered},
                         {"reregistered", r.reregistered}};
           }));
  svr.Post("/api/agent/heartbeat", wrap([&store](const httplib::Request &req, httplib::Response &) {
             return store.deviceHeartbeat(deviceToken(store, req), jsonBody(req));
           }));
  svr.Post("/api/agent/unregister", wrap([&store](const httplib::Request &req, httplib::Response &) {
             std::string token = deviceToken(store, req);
             // The result is discarded, but the call still enforces the body size cap and the JSON
             // object shape, even though unregistering uses nothing from the body.
             jsonBody(req);
             return store.unregister(token);
           }));
}

}  // namespace kvs

/*
 * Adapts JSON-returning route handlers to httplib. wrap runs a handler, sends its result through
 * sendJson unless the handler wrote its own answer, and turns ApiError, JSON errors and any other
 * std::exception into the error body via sendError. jsonBody, bearerToken and parseInt are the
 * strict readers the handlers use for bodies, credentials and numbers.
 */
#include "http_util.h"

#include <cctype>
#include <cstdio>

namespace kvs {

void sendJson(httplib::Response &res, int status, const json &body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Replacement keeps a stray invalid byte from turning an answer into an exception.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void sendError(httplib::Response &res, const ApiError &e) {
  if (e.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(e.retryAfterSeconds));
  sendJson(res, e.status, json{{"error", json{{"code", e.code}, {"message", e.message}}}});
}

httplib::Server::Handler wrap(JsonHandler h) {
  return [h](const httplib::Request &req, httplib::Response &res) {
    try {
      json out = h(req, res);
      // A status of -1 means the handler set none. A handler that set a status but no body still
      // gets its non-null JSON sent under that status, and one that wrote a body keeps it.
      if (res.status == -1 || (res.body.empty() && !out.is_null())) {
        int status = res.status == -1 ? 200 : res.status;
        sendJson(res, status, out);
      }
    } catch (const ApiError &e) {
      sendError(res, e);
    } catch (const json::exception &) {
      sendError(res, ApiError(400, "INVALID_REQUEST", msg::kInvalidJson));
    } catch (const std::exception &e) {
      // Only the method, path and exception text are printed; the client sees just the generic
      // internal error.
      std::fprintf(stderr, "kavelo-devserver: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      sendError(res, ApiError(500, "INTERNAL_ERROR", msg::kInternal));
    }
  };
}

json jsonBody(const httplib::Request &req) {
  if (req.body.size() > kMaxJsonBody) throw ApiError(413, "REQUEST_TOO_LARGE", msg::kBodyTooLarge);
  // A body of only whitespace is treated like an empty one and yields {}.
  if (req.body.find_first_not_of(" \t\r\n") == std::string::npos) return json::object();
  // Parsing without exceptions yields a discarded value on bad input; arrays and scalars are
  // refused as well, since every handler expects an object.
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw ApiError(400, "INVALID_REQUEST", msg::kInvalidJson);
  return j;
}

std::string bearerToken(const httplib::Request &req) {
  std::string h = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  // The scheme must be exactly "Bearer " with one space and that case; a header of just "Bearer "
  // counts as no token.
  if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return "";
  std::string t = h.substr(prefix.size());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

std::string urlEncode(const std::string &text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool parseInt(const std::string &text, int64_t lo, int64_t hi, int64_t &out) {
  // With the 19-character cap, "-5" with lo 0 gives false, and "007" is read as 7.
  if (text.empty() || text.size() > 19) return false;
  size_t i = 0;
  bool neg = false;
  if (text[0] == '-') {
    neg = true;
    i = 1;
    if (text.size() == 1) return false;
  }
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (neg) v = -v;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace kvs

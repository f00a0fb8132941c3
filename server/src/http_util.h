// Glue between httplib and the API: JSON in and out, the error body, credentials.
#pragma once

#include "api_error.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace kvs {

using json = nlohmann::json;
using JsonHandler = std::function<json(const httplib::Request &, httplib::Response &)>;

constexpr size_t kMaxJsonBody = 64 * 1024;

void sendJson(httplib::Response &res, int status, const json &body);
void sendError(httplib::Response &res, const ApiError &e);
// Runs the handler; its JSON result is the 200 answer unless it set a status or body itself.
// Every failure becomes the JSON error body.
httplib::Server::Handler wrap(JsonHandler h);
// The request body as a JSON object; an empty body counts as {}.
json jsonBody(const httplib::Request &req);
// The bearer credential, or an empty text when the request carries none.
std::string bearerToken(const httplib::Request &req);
// Percent-encodes every byte but ASCII letters, digits and - _ . ~.
std::string urlEncode(const std::string &text);
// Strict decimal integer within [lo, hi]; false for anything else.
bool parseInt(const std::string &text, int64_t lo, int64_t hi, int64_t &out);

}  // namespace kvs

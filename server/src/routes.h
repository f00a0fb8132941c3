// The HTTP surface: the agents' API, the operator's API and the installer's downloads.
#pragma once

#include "store.h"

#include <httplib.h>

#include <string>

namespace kvs {

class UpdatePublisher;

constexpr size_t kMaxFrameBytes = 3900000;

void addAgentRoutes(httplib::Server &svr, Store &store);
// Every operator route checks `operatorKey` (compared as SHA-256 digests in constant time).
void addOperatorRoutes(httplib::Server &svr, Store &store, UpdatePublisher &updates,
                       const std::string &operatorKey);
void addUpdateRoutes(httplib::Server &svr, UpdatePublisher &updates);
void addPageRoutes(httplib::Server &svr);

}  // namespace kvs

// The installer's update manifest and download, with switchable faults so the installer's
// failure paths can be tried against a real peer.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>

namespace kvs {

using json = nlohmann::json;

struct UpdateState {
  std::shared_ptr<const std::string> installer;  // null: nothing published
  std::string sha256;
  std::string version;
  std::string publicHost = "localhost";
  int publicPort = 443;
  // "", "broken-manifest", "wrong-digest", "short-body", "redirect", "redirect-offhost",
  // "redirect-http", "redirect-loop", "slow-body", "slow-manifest", "manifest-status"
  std::string fault;
  int faultStatus = 404;
  int slowBytesPerSecond = 65536;
  json manifestOverride;  // when an object, served as the manifest verbatim
  int httpPort = 0;       // for "redirect-http"
};

class UpdatePublisher {
 public:
  // Reads the installer file; returns an empty text on success, else the error.
  std::string publishFile(const std::string &path, const std::string &version);
  void setAddress(const std::string &host, int httpsPort, int httpPort);
  UpdateState snapshot();
  // Applies an operator's change ({"fault", "status", "slowBytesPerSecond", "version",
  // "manifest"}); throws ApiError on bad input. Returns the new state for display.
  json configure(const json &body);
  json describe();
  nlohmann::ordered_json manifest();  // the document as served without faults

 private:
  json describeLocked() const;
  std::mutex m_mutex;
  UpdateState m_state;
};

}  // namespace kvs

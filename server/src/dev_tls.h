// The development certificate authority and the localhost certificate it signs.
#pragma once

#include <string>

namespace kvs {

struct DevTlsFiles {
  std::string caCert;   // ca.pem: what a client trusts
  std::string cert;     // localhost.pem
  std::string key;      // localhost-key.pem
  bool created = false; // true when this start made them
};

// Makes the CA and the localhost certificate (SAN localhost, 127.0.0.1, ::1) under
// stateDir/tls unless they exist. Returns an empty text on success, else the error.
std::string ensureDevTls(const std::string &stateDir, DevTlsFiles &out);

}  // namespace kvs

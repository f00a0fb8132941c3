// Random credentials, digests and comparisons for the server's secrets.
#pragma once

#include <cstdint>
#include <string>

namespace kvs {

// 256 random bits from the OpenSSL generator, base64url without padding (43 characters).
std::string randomToken();
// n random bytes as lower-case hex, for identifiers.
std::string randomHex(size_t bytes);
// A uniformly drawn six-digit code, "000000" to "999999".
std::string randomSixDigits();
// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(const std::string &bytes);
// Raw SHA-256 of the bytes (32 bytes), used as the stored form of tokens.
std::string sha256Raw(const std::string &bytes);
// Equality in time that depends only on the lengths, never on where the texts differ.
bool constantTimeEquals(const std::string &a, const std::string &b);

}  // namespace kvs

/*
 * Draws random credentials from OpenSSL's RAND_bytes and encodes them: randomToken as unpadded
 * base64url, randomHex as hex, and randomSixDigits as a zero-padded decimal code. sha256Raw hashes
 * through EVP, and sha256Hex reuses it and hex-encodes the digest. Every generator goes through
 * fillRandom, which throws when the generator fails, so a failed draw ends the request instead of
 * yielding a value.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kvs {

namespace {
void fillRandom(unsigned char *buf, size_t n) {
  // NB: a failing generator must stop the request, never hand out a weak credential.
  if (RAND_bytes(buf, static_cast<int>(n)) != 1) throw std::runtime_error("RAND_bytes failed");
}

const char kHex[] = "0123456789abcdef";
}  // namespace

std::string randomToken() {
  unsigned char raw[32];
  fillRandom(raw, sizeof raw);
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // acc never holds more than 13 pending bits, and older bits shifted past the top are always
  // masked away, so 32 bits are enough.
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : raw) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kB64[(acc >> bits) & 0x3f];
    }
  }
  // 32 bytes are 256 bits, which is 42 full groups of six with 4 bits left over; those 4 bits are
  // padded with two zero bits into a 43rd character.
  if (bits > 0) out += kB64[(acc << (6 - bits)) & 0x3f];
  return out;
}

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  fillRandom(reinterpret_cast<unsigned char *>(&raw[0]), bytes);
  std::string out;
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string randomSixDigits() {
  // Rejection sampling keeps every code equally likely.
  for (;;) {
    unsigned char b[4];
    fillRandom(b, 4);
    uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    const uint32_t limit = 4294000000u;  // largest multiple of 1000000 below 2^32
    if (v >= limit) continue;
    // Zero-padding keeps six digits, e.g. 42 becomes "000042".
    std::string s = std::to_string(v % 1000000u);
    return std::string(6 - s.size(), '0') + s;
  }
}

std::string sha256Raw(const std::string &bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  return std::string(reinterpret_cast<char *>(md), len);
}

std::string sha256Hex(const std::string &bytes) {
  std::string raw = sha256Raw(bytes);
  std::string out;
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool constantTimeEquals(const std::string &a, const std::string &b) {
  // A length mismatch returns at once, so timing can reveal the length but not where equal-length
  // texts differ.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kvs

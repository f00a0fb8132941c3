// Typed, length-checked reading of request members. A wrong type or an oversized value is
// refused with 400 INVALID_REQUEST naming the member; nothing is coerced silently.
#pragma once

#include "api_error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvs {

using json = nlohmann::json;

// Marked noreturn so it can stand in expressions and branches that must not fall through, as in
// optInt.
[[noreturn]] inline void invalidField(const std::string &name) {
  throw ApiError(400, "INVALID_REQUEST", std::string("요청 값이 올바르지 않습니다: ") + name);
}

// Counts code points so a limit means the same for Korean and Latin text.
inline size_t utf8Length(const std::string &s) {
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so a three-byte Hangul
  // syllable counts as one.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Tab, CR and LF count as control characters too, so multi-line text needs allowControl.
inline bool hasControlChars(const std::string &s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

inline std::optional<std::string> optString(const json &o, const char *key, size_t maxChars,
                                            bool allowControl = false) {
  auto it = o.find(key);
  // An absent member and an explicit null are both treated as not given.
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) invalidField(key);
  const std::string &s = it->get_ref<const std::string &>();
  if (utf8Length(s) > maxChars || (!allowControl && hasControlChars(s))) invalidField(key);
  return s;
}

inline std::string strField(const json &o, const char *key, size_t maxChars, bool allowControl = false) {
  auto v = optString(o, key, maxChars, allowControl);
  // Absent or null gives an empty text, so a caller cannot tell it from "".
  return v ? *v : std::string();
}

inline std::optional<bool> optBool(const json &o, const char *key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) invalidField(key);
  return it->get<bool>();
}

inline bool reqBool(const json &o, const char *key) {
  auto v = optBool(o, key);
  if (!v) invalidField(key);
  return *v;
}

inline std::optional<int64_t> optInt(const json &o, const char *key, int64_t lo, int64_t hi) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) invalidField(key);
  // is_number_integer also accepts unsigned values; anything above INT64_MAX, e.g.
  // 18446744073709551615, is refused instead of wrapping negative.
  int64_t v = it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)
                  ? (invalidField(key), 0)
                  : it->get<int64_t>();
  if (v < lo || v > hi) invalidField(key);
  return v;
}

inline std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  // e.g. "  ab \n" gives "ab"; a text of only blanks gives "".
  return s.substr(b, e - b + 1);
}

// Upper-case names such as permissions and command types.
inline bool isConstantName(const std::string &s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

inline std::optional<std::vector<std::string>> optNameList(const json &o, const char *key, size_t maxItems) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  // Too many items are refused before any element is inspected.
  if (!it->is_array() || it->size() > maxItems) invalidField(key);
  std::vector<std::string> out;
  for (const auto &v : *it) {
    if (!v.is_string() || !isConstantName(v.get<std::string>())) invalidField(key);
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Accepts either letter case, so callers comparing against sha256Hex output must normalise case
// themselves.
inline bool isHex64(const std::string &s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace kvs

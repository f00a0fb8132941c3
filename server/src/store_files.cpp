// File transfers in both directions. Bytes are checked against the announced size and
// SHA-256 before anyone can fetch them.
#include "api_error.h"
#include "crypto.h"
#include "fields.h"
#include "store.h"

#include <algorithm>

namespace kvs {

namespace {

// Linear search over the session's transfers, whose count is capped by maxTransfersPerSession.
// Returns a reference into s.transfers, so callers change status in place.
Transfer &findTransfer(Session &s, const std::string &id) {
  for (auto &t : s.transfers)
    if (t.id == id) return t;
  throw ApiError(404, "TRANSFER_NOT_FOUND", msg::kTransferNotFound);
}

// What the operator's side names a file: its last path part, without control characters.
std::string cleanFilename(const std::string &name) {
  std::string base = name;
  // Splits on slash, backslash and colon. For example, both "C:\docs\a.txt" and "../x/a.txt"
  // become "a.txt".
  size_t cut = base.find_last_of("/\\:");
  if (cut != std::string::npos) base = base.substr(cut + 1);
  std::string out;
  // Each control byte is replaced one for one by '_'; bytes from 0x80 up pass unchanged, so
  // multibyte UTF-8 names survive.
  for (unsigned char c : base) out += (c < 0x20 || c == 0x7f) ? '_' : static_cast<char>(c);
  out = trim(out);
  // An empty result, or one made only of dots such as "." or "..", gets the fixed fallback name.
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "KAVELO-Remote-file.bin";
  return out;
}

}  // namespace

json Store::offerFile(const std::string &sessionId, const std::string &filename, std::string bytes) {
  // The limit counts UTF-8 characters of the raw name, before cleaning.
  if (utf8Length(filename) > 255) invalidField("filename");
  if (int64_t(bytes.size()) > m_limits.maxFileBytes)
    throw ApiError(413, "FILE_TOO_LARGE", msg::kFileTooLarge);
  // Hashing before the lock keeps a large file from holding m_mutex while it is digested.
  std::string digest = sha256Hex(bytes);
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = bySessionId(sessionId);
  if (isClosedStatus(s->status)) throw ApiError(410, "SESSION_ENDED", msg::kSessionEnded);
  // A PAUSED session still accepts offers.
  if (s->status != "ACTIVE" && s->status != "PAUSED")
    throw ApiError(409, "SESSION_NOT_ACTIVE", msg::kSessionNotActive);
  // The new transfer waits as PENDING_APPROVAL until the customer decides in decideTransfer.
  if (!s->has("SEND_FILES")) throw ApiError(403, "PERMISSION_DENIED", msg::kPermissionDenied);
  // Every transfer counts, including rejected and downloaded ones, since none is ever removed from
  // the list.
  if (s->transfers.size() >= m_limits.maxTransfersPerSession)
    throw ApiError(429, "TOO_MANY_TRANSFERS", msg::kTransferState);
  Transfer t;
  t.id = "ft_" + randomHex(8);
  t.direction = "OPERATOR_TO_CUSTOMER";
  t.status = "PENDING_APPROVAL";
  t.filename = cleanFilename(filename);
  t.mimeType = "application/octet-stream";
  t.sizeBytes = int64_t(bytes.size());
  t.sha256 = digest;
  // The bytes sit behind a shared_ptr to const, so the Transfer copies returned by
  // downloadTransfer and customerFile share them instead of duplicating them.
  t.content = std::make_shared<const std::string>(std::move(bytes));
  t.createdAt = t.updatedAt = nowMillis();
  s->transfers.push_back(t);
  return json{{"transfer", transferJson(t)}};
}

// Operator view: transfers in both directions, plus each upload request with its byte limit and
// whether an announcement has consumed it.
json Store::listTransfersForOperator(const std::string &sessionId) {
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = bySessionId(sessionId);
  json arr = json::array();
  for (const auto &t : s->transfers) arr.push_back(transferJson(t));
  json reqs = json::array();
  for (const auto &kv : s->fileRequests)
    reqs.push_back(json{{"requestId", kv.first}, {"maxFileBytes", kv.second.maxFileBytes}, {"used", kv.second.used}});
  return json{{"fileTransfers", arr}, {"fileRequests", reqs}};
}

// Only a customer upload in UPLOADED state with content qualifies. The status is left as is, so
// the operator can fetch it repeatedly. The copy returned lets the caller send the bytes after the
// lock is released.
Transfer Store::customerFile(const std::string &sessionId, const std::string &transferId) {
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = bySessionId(sessionId);
  Transfer &t = findTransfer(*s, transferId);
  if (t.direction != "CUSTOMER_TO_OPERATOR" || t.status != "UPLOADED" || !t.content)
    throw ApiError(409, "TRANSFER_NOT_READY", msg::kTransferState);
  return t;
}

// Uses openByToken, so a closed session answers 410 instead of listing.
json Store::listTransfers(const std::string &tokenHash) {
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  json arr = json::array();
  for (const auto &t : s->transfers) arr.push_back(transferJson(t));
  return json{{"fileTransfers", arr}};
}

// Each offer is decided once: any state other than PENDING_APPROVAL gets a 409.
json Store::decideTransfer(const std::string &tokenHash, const std::string &id, const json &body) {
  bool approve = reqBool(body, "approve");
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  Transfer &t = findTransfer(*s, id);
  if (t.direction != "OPERATOR_TO_CUSTOMER" || t.status != "PENDING_APPROVAL")
    throw ApiError(409, "TRANSFER_STATE_INVALID", msg::kTransferState);
  t.status = approve ? "READY" : "REJECTED";
  if (!approve) t.content.reset();  // refused bytes are not kept
  t.updatedAt = nowMillis();
  return json{{"transfer", transferJson(t)}};
}

// Moves READY to DOWNLOADED. DOWNLOADED is accepted again, so the customer can repeat a download.
Transfer Store::downloadTransfer(const std::string &tokenHash, const std::string &id) {
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  Transfer &t = findTransfer(*s, id);
  if (t.direction != "OPERATOR_TO_CUSTOMER" || (t.status != "READY" && t.status != "DOWNLOADED") || !t.content)
    throw ApiError(409, "TRANSFER_STATE_INVALID", msg::kTransferState);
  t.status = "DOWNLOADED";
  t.updatedAt = nowMillis();
  return t;
}

// The customer announces a file before sending it. The size and hash stored here are enforced
// later by uploadContent.
json Store::announceUpload(const std::string &tokenHash, const json &body) {
  std::string filename = strField(body, "filename", 255);
  std::string mime = strField(body, "mimeType", 128);
  auto size = optInt(body, "sizeBytes", 0, INT64_MAX);
  std::string sha = strField(body, "sha256", 64);
  std::string rid = strField(body, "requestId", 64);
  if (trim(filename).empty()) invalidField("filename");
  // A missing sizeBytes gives no value and is refused here.
  if (!size) invalidField("sizeBytes");
  if (!isHex64(sha)) invalidField("sha256");
  // Lowercased so the stored digest has a single letter case for the comparison in uploadContent.
  std::transform(sha.begin(), sha.end(), sha.begin(), [](unsigned char c) { return std::tolower(c); });

  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  // Unlike offerFile, a PAUSED session refuses uploads.
  if (s->status != "ACTIVE") throw ApiError(409, "SESSION_NOT_ACTIVE", msg::kSessionNotActive);
  if (!s->has("RECEIVE_FILES")) throw ApiError(403, "PERMISSION_DENIED", msg::kPermissionDenied);
  // NB: a customer's file is taken only in answer to an open request of this session's operator.
  auto req = s->fileRequests.find(rid);
  if (rid.empty() || req == s->fileRequests.end() || req->second.used)
    throw ApiError(409, "FILE_REQUEST_UNKNOWN", msg::kFileRequestUnknown);
  // Both limits apply. For example, a request allowing 10 MB under a server limit of 5 MB still
  // refuses a 6 MB announcement.
  if (*size > req->second.maxFileBytes || *size > m_limits.maxFileBytes)
    throw ApiError(413, "FILE_TOO_LARGE", msg::kFileTooLarge);
  if (s->transfers.size() >= m_limits.maxTransfersPerSession)
    throw ApiError(429, "TOO_MANY_TRANSFERS", msg::kTransferState);
  // The request is consumed at announcement. If the upload then fails its checks, the transfer
  // stays AWAITING_UPLOAD, but a new announcement for the same requestId is refused.
  req->second.used = true;
  Transfer t;
  t.id = "ft_" + randomHex(8);
  t.direction = "CUSTOMER_TO_OPERATOR";
  t.status = "AWAITING_UPLOAD";
  t.filename = cleanFilename(filename);
  t.mimeType = mime.empty() ? "application/octet-stream" : mime;
  t.sizeBytes = *size;
  t.sha256 = sha;
  t.requestId = rid;
  t.createdAt = t.updatedAt = nowMillis();
  s->transfers.push_back(t);
  return json{{"transfer", transferJson(t)}};
}

// The bytes must match the announcement exactly in both length and SHA-256 before they are kept.
json Store::uploadContent(const std::string &tokenHash, const std::string &id, std::string bytes) {
  // Hash outside the lock: files can be large.
  std::string digest = sha256Hex(bytes);
  std::lock_guard<std::mutex> lk(m_mutex);
  auto s = openByToken(tokenHash);
  Transfer &t = findTransfer(*s, id);
  if (t.direction != "CUSTOMER_TO_OPERATOR" || t.status != "AWAITING_UPLOAD")
    throw ApiError(409, "TRANSFER_STATE_INVALID", msg::kTransferState);
  // A failed check leaves the transfer waiting, so the same announcement can be uploaded again.
  if (int64_t(bytes.size()) != t.sizeBytes) throw ApiError(400, "FILE_SIZE_MISMATCH", msg::kFileSizeMismatch);
  if (digest != t.sha256) throw ApiError(400, "FILE_HASH_MISMATCH", msg::kFileHashMismatch);
  // Content is stored only after both checks pass; the operator can fetch it only once it is
  // UPLOADED.
  t.content = std::make_shared<const std::string>(std::move(bytes));
  t.status = "UPLOADED";
  t.updatedAt = nowMillis();
  return json{{"transfer", transferJson(t)}};
}

}  // namespace kvs

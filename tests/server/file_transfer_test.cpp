// Files in both directions through the server, checked by size and SHA-256.
#include "server_process.h"

#include "crypto.h"

#include <gtest/gtest.h>

using kvtest::json;
using kvtest::Reply;
using kvtest::ServerProcess;

namespace {

// Shares one server across tests as the session suite does; offer sends the operator's file as raw
// bytes with the filename in the query, using the HTTP client directly.
class FileTransfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new ServerProcess(); }
  static void TearDownTestSuite() { delete server; }
  static ServerProcess *server;

  // Status and body are filled only when a response arrived; otherwise the Reply keeps its default
  // values.
  static Reply offer(const std::string &id, const std::string &name, const std::string &bytes) {
    auto c = server->client();
    httplib::Headers h = {{"Authorization", "Bearer " + server->operatorKey()}};
    // The filename goes into the query as given, so callers pass it already percent-encoded.
    auto r = c->Post(("/api/operator/sessions/" + id + "/file-transfers?filename=" + name).c_str(), h, bytes,
                     "application/octet-stream");
    Reply out;
    if (r) {
      out.status = r->status;
      out.body = r->body;
    }
    return out;
  }
};
ServerProcess *FileTransfer::server = nullptr;

TEST_F(FileTransfer, OperatorFileIsApprovedAndDownloaded) {
  json s = server->activeSession();
  std::string token = s["token"], id = s["id"];
  std::string bytes(300000, '\0');
  // Fills the file with a repeating byte pattern that includes zero bytes, so truncation at a NUL
  // would change size and hash.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  Reply offered = offer(id, "%EB%B3%B4%EA%B3%A0%EC%84%9C.pdf", bytes);  // 보고서.pdf
  // 201 Created; the customer then sees the transfer as PENDING_APPROVAL.
  ASSERT_EQ(offered.status, 201) << offered.body;
  std::string tid = offered.j()["transfer"]["id"];

  json list = server->get("/api/customer/file-transfers", token).j()["fileTransfers"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], tid);
  EXPECT_EQ(list[0]["direction"], "OPERATOR_TO_CUSTOMER");
  EXPECT_EQ(list[0]["status"], "PENDING_APPROVAL");
  EXPECT_EQ(list[0]["filename"], "보고서.pdf");
  EXPECT_EQ(list[0]["sizeBytes"], 300000);
  // The listed hash equals the SHA-256 of the bytes sent, so the agent can check its download
  // against it.
  EXPECT_EQ(list[0]["sha256"], kvs::sha256Hex(bytes));

  // Not downloadable before the customer says yes.
  EXPECT_EQ(server->get("/api/customer/file-transfers/" + tid + "/download", token).status, 409);
  Reply decided = server->post("/api/customer/file-transfers/" + tid + "/decision", json{{"approve", true}}, token);
  ASSERT_EQ(decided.status, 200) << decided.body;
  EXPECT_EQ(decided.j()["transfer"]["status"], "READY");
  // A decision is final: a second one gets 409.
  Reply again = server->post("/api/customer/file-transfers/" + tid + "/decision", json{{"approve", false}}, token);
  EXPECT_EQ(again.status, 409);

  Reply got = server->get("/api/customer/file-transfers/" + tid + "/download", token);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body, bytes);
  // The first download moves the status to DOWNLOADED.
  EXPECT_EQ(server->get("/api/customer/file-transfers", token).j()["fileTransfers"][0]["status"], "DOWNLOADED");
  // A second download (the agent retries after a failed check) still works.
  EXPECT_EQ(server->get("/api/customer/file-transfers/" + tid + "/download", token).body, bytes);
}

TEST_F(FileTransfer, RefusedOfferCannotBeDownloaded) {
  json s = server->activeSession();
  std::string token = s["token"];
  std::string tid = offer(s["id"], "a.txt", "hello").j()["transfer"]["id"];
  // A rejected offer stays undownloadable, 409 as before approval.
  EXPECT_EQ(server->post("/api/customer/file-transfers/" + tid + "/decision", json{{"approve", false}}, token).j()["transfer"]["status"], "REJECTED");
  EXPECT_EQ(server->get("/api/customer/file-transfers/" + tid + "/download", token).status, 409);
}

TEST_F(FileTransfer, OfferNeedsSendFilesPermission) {
  // Asking only for VIEW_SCREEN leaves out file sending, so the operator's offer gets 403
  // PERMISSION_DENIED.
  json s = server->activeSession(json{{"requestedPermissions", {"VIEW_SCREEN"}}});
  Reply r = offer(s["id"], "a.txt", "hello");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.errorCode(), "PERMISSION_DENIED");
}

TEST_F(FileTransfer, CustomerFileAnswersAnOperatorRequest) {
  json s = server->activeSession();
  std::string token = s["token"], id = s["id"];
  std::string bytes = "매출 보고서 내용\r\n" + std::string(5000, 'z');
  std::string digest = kvs::sha256Hex(bytes);

  // Without an operator's request nothing is taken.
  json unsolicited = {{"filename", "x.txt"}, {"mimeType", "application/octet-stream"}, {"sizeBytes", 5},
                      {"sha256", digest}, {"requestId", "req_made_up"}};
  Reply refused = server->post("/api/customer/file-transfers", unsolicited, token);
  EXPECT_EQ(refused.status, 409);
  // A requestId the operator never issued gets 409 FILE_REQUEST_UNKNOWN.
  EXPECT_EQ(refused.errorCode(), "FILE_REQUEST_UNKNOWN");

  json ask = {{"maxFileBytes", 10000}};
  // The operator's request reaches the agent as a REQUEST_FILE_UPLOAD command carrying the
  // requestId and the size cap.
  Reply asked = server->op("POST", "/sessions/" + id + "/file-requests", &ask);
  ASSERT_EQ(asked.status, 201) << asked.body;
  json cmds = server->get("/api/customer/remote/commands?after=0&wait=0", token).j()["commands"];
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0]["type"], "REQUEST_FILE_UPLOAD");
  std::string rid = cmds[0]["payload"]["requestId"];
  EXPECT_EQ(cmds[0]["payload"]["maxFileBytes"], 10000);

  json tooBig = {{"filename", "big.bin"}, {"sizeBytes", 10001}, {"sha256", digest}, {"requestId", rid}};
  // Announcing one byte over maxFileBytes gets 413.
  EXPECT_EQ(server->post("/api/customer/file-transfers", tooBig, token).status, 413);

  // A full Windows path is sent as filename; the server keeps only the last component.
  json announce = {{"filename", "C:\\Users\\점주\\보고서.txt"}, {"mimeType", "application/octet-stream"},
                   {"sizeBytes", bytes.size()}, {"sha256", digest}, {"requestId", rid}};
  Reply announced = server->post("/api/customer/file-transfers", announce, token);
  ASSERT_EQ(announced.status, 200) << announced.body;
  std::string tid = announced.j()["transfer"]["id"];
  EXPECT_EQ(announced.j()["transfer"]["filename"], "보고서.txt");
  // The request is single use.
  EXPECT_EQ(server->post("/api/customer/file-transfers", announce, token).status, 409);

  std::string path = "/api/customer/file-transfers/" + tid + "/content";
  // Content must match the announcement exactly: one byte short gets FILE_SIZE_MISMATCH, one
  // flipped bit FILE_HASH_MISMATCH.
  Reply shortBody = server->putBytes(path, bytes.substr(1), "application/octet-stream", token);
  EXPECT_EQ(shortBody.status, 400);
  EXPECT_EQ(shortBody.errorCode(), "FILE_SIZE_MISMATCH");
  std::string tampered = bytes;
  tampered[10] ^= 1;
  Reply wrongHash = server->putBytes(path, tampered, "application/octet-stream", token);
  EXPECT_EQ(wrongHash.status, 400);
  EXPECT_EQ(wrongHash.errorCode(), "FILE_HASH_MISMATCH");
  EXPECT_EQ(wrongHash.j()["error"]["message"], "파일 무결성 확인에 실패했습니다.");
  // Failed uploads leave nothing for the operator: the content stays 409 until a good upload.
  EXPECT_EQ(server->op("GET", "/sessions/" + id + "/file-transfers/" + tid + "/content").status, 409);

  Reply stored = server->putBytes(path, bytes, "application/octet-stream", token);
  ASSERT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(stored.j()["transfer"]["status"], "UPLOADED");
  Reply fetched = server->op("GET", "/sessions/" + id + "/file-transfers/" + tid + "/content");
  ASSERT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, bytes);
  // The operator also gets the hash in a header, to check what arrived.
  EXPECT_EQ(fetched.header("X-KAVELO-SHA256"), digest);
  // A transfer accepts its content only once.
  EXPECT_EQ(server->putBytes(path, bytes, "application/octet-stream", token).status, 409);
}

TEST_F(FileTransfer, AnnouncementIsTypeChecked) {
  json s = server->activeSession();
  std::string token = s["token"];
  std::string rid = server->op("POST", "/sessions/" + s["id"].get<std::string>() + "/file-requests").j()["command"]["payload"]["requestId"];
  // A 64-character hex digest, so in each body below only the field under test is wrong.
  std::string digest(64, 'a');
  // Empty filename, size as a string, negative size, short hash and fractional size each get 400.
  for (json body : {json{{"filename", ""}, {"sizeBytes", 1}, {"sha256", digest}, {"requestId", rid}},
                    json{{"filename", "a"}, {"sizeBytes", "1"}, {"sha256", digest}, {"requestId", rid}},
                    json{{"filename", "a"}, {"sizeBytes", -1}, {"sha256", digest}, {"requestId", rid}},
                    json{{"filename", "a"}, {"sizeBytes", 1}, {"sha256", "abc"}, {"requestId", rid}},
                    json{{"filename", "a"}, {"sizeBytes", 1.5}, {"sha256", digest}, {"requestId", rid}}}) {
    Reply r = server->post("/api/customer/file-transfers", body, token);
    EXPECT_EQ(r.status, 400) << body;
  }
}

// A token reaches only its own session's files.
TEST_F(FileTransfer, TransfersStayInTheirSession) {
  json a = server->activeSession();
  json b = server->activeSession();
  // The transfer belongs to b; a's token sees an empty list and gets 404, as if the id did not
  // exist, rather than 409.
  std::string tid = offer(b["id"], "secret.txt", "secret").j()["transfer"]["id"];
  EXPECT_EQ(server->get("/api/customer/file-transfers", a["token"]).j()["fileTransfers"].size(), 0u);
  EXPECT_EQ(server->post("/api/customer/file-transfers/" + tid + "/decision", json{{"approve", true}}, a["token"]).status, 404);
  EXPECT_EQ(server->get("/api/customer/file-transfers/" + tid + "/download", a["token"]).status, 404);
}

}  // namespace

// The installer's update manifest and download, and the faults that try its failure paths.
#include "server_process.h"

#include "crypto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>

using kvtest::json;
using kvtest::Reply;
using kvtest::ServerProcess;

namespace {

// 600000 pseudo-random bytes from a fixed seed of 7, so the content and digest are the same on
// every run. The first two bytes are set to the MZ executable signature.
std::string installerBytes() {
  std::string b(600000, '\0');
  std::mt19937 rng(7);
  for (auto &c : b) c = char(rng());
  b[0] = 'M';
  b[1] = 'Z';
  return b;
}

// One server per suite, started with the installer file and its version. TearDown clears any fault
// and manifest override after every test, so the tests don't depend on their order.
class Updates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes = new std::string(installerBytes());
    path = new std::string("/tmp/kv-devserver-installer-" + std::to_string(::getpid()) + ".exe");
    std::ofstream(*path, std::ios::binary) << *bytes;
    server = new ServerProcess({"--installer", *path, "--installer-version", "0.5.10.18"});
  }
  static void TearDownTestSuite() {
    delete server;
    std::remove(path->c_str());
    delete path;
    delete bytes;
  }
  // An empty fault and a null manifest remove every override.
  void TearDown() override { setFault(json{{"fault", ""}, {"manifest", nullptr}}); }
  static void setFault(const json &body) {
    Reply r = server->op("PUT", "/update", &body);
    // An ASSERT in a void helper returns only from setFault. The failure is still recorded against
    // the running test.
    ASSERT_EQ(r.status, 200) << r.body;
  }
  static ServerProcess *server;
  static std::string *bytes, *path;
};
ServerProcess *Updates::server = nullptr;
std::string *Updates::bytes = nullptr;
std::string *Updates::path = nullptr;

const char *kManifest = "/download/update-manifest.json?t=1700000000";
const char *kInstaller = "/download/KAVELOREMOTE_Setup.exe?v=0.5.10.18&t=1700000000";

TEST_F(Updates, ManifestDescribesThePublishedInstaller) {
  Reply m = server->get(kManifest);
  ASSERT_EQ(m.status, 200) << m.body;
  json j = m.j();
  EXPECT_EQ(j["product"], "KAVELOREMOTE");
  EXPECT_EQ(j["version"], "0.5.10.18");
  EXPECT_EQ(j["installerUrl"], "https://localhost:" + std::to_string(server->httpsPort()) + "/download/KAVELOREMOTE_Setup.exe");
  EXPECT_EQ(j["installerSha256"], kvs::sha256Hex(*bytes));
  EXPECT_EQ(j["installerBytes"], 600000);
  EXPECT_EQ(j["mandatory"], false);
  // The manifest must fit in 131072 bytes, which is 128 KiB.
  EXPECT_LE(m.body.size(), 131072u);

  Reply d = server->get(kInstaller);
  ASSERT_EQ(d.status, 200);
  EXPECT_EQ(d.body, *bytes);
}

TEST_F(Updates, DigestAndSizeFaults) {
  // wrong-digest still gives a well-formed 64-character lowercase hex value, but not the real
  // digest. The installer itself is served unchanged.
  setFault(json{{"fault", "wrong-digest"}});
  std::string digest = server->get(kManifest).j()["installerSha256"];
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(digest, kvs::sha256Hex(*bytes));
  EXPECT_EQ(server->get(kInstaller).body, *bytes);

  // short-body leaves the advertised size at 600000 but serves one byte less.
  setFault(json{{"fault", "short-body"}});
  EXPECT_EQ(server->get(kManifest).j()["installerBytes"], 600000);
  EXPECT_EQ(server->get(kInstaller).body, bytes->substr(0, 599999));
}

TEST_F(Updates, BrokenManifestAndStatus) {
  setFault(json{{"fault", "broken-manifest"}});
  Reply broken = server->get(kManifest);
  EXPECT_EQ(broken.status, 200);
  // The body is not valid JSON yet still contains the product name, and the status stays 200.
  EXPECT_TRUE(broken.j().is_discarded());
  EXPECT_NE(broken.body.find("KAVELOREMOTE"), std::string::npos);

  setFault(json{{"fault", "manifest-status"}, {"status", 503}});
  EXPECT_EQ(server->get(kManifest).status, 503);
}

TEST_F(Updates, Redirects) {
  std::string origin = "https://localhost:" + std::to_string(server->httpsPort());
  setFault(json{{"fault", "redirect"}});
  Reply m = server->get(kManifest);
  EXPECT_EQ(m.status, 302);
  std::string to = m.header("Location");
  // rfind(x, 0) == 0 is a starts-with check. The same-origin Location is then fetched by stripping
  // the origin to leave a path.
  ASSERT_EQ(to.rfind(origin + "/", 0), 0u) << to;
  EXPECT_EQ(server->get(to.substr(origin.size())).j()["product"], "KAVELOREMOTE");
  Reply d = server->get(kInstaller);
  EXPECT_EQ(d.status, 302);
  std::string dto = d.header("Location");
  ASSERT_EQ(dto.rfind(origin + "/", 0), 0u) << dto;
  // The installer redirect keeps the version query.
  EXPECT_NE(dto.find("v=0.5.10.18"), std::string::npos);
  EXPECT_EQ(server->get(dto.substr(origin.size())).body, *bytes);

  setFault(json{{"fault", "redirect-offhost"}});
  EXPECT_EQ(server->get(kManifest).header("Location").rfind("https://offhost.invalid/", 0), 0u);
  EXPECT_EQ(server->get(kInstaller).header("Location").rfind("https://offhost.invalid/", 0), 0u);

  setFault(json{{"fault", "redirect-http"}});
  EXPECT_EQ(server->get(kManifest).header("Location"),
            "http://localhost:" + std::to_string(server->httpPort()) + "/download/update-manifest.json?t=1700000000");

  setFault(json{{"fault", "redirect-loop"}});
  std::string next = kManifest;
  // Six hops in a row all answer 302, so the loop never reaches a document within that many hops.
  for (int hop = 0; hop < 6; ++hop) {
    Reply r = server->get(next);
    ASSERT_EQ(r.status, 302) << "hop " << hop;
    next = r.header("Location").substr(origin.size());
  }
}

TEST_F(Updates, SlowBodyTrickles) {
  setFault(json{{"fault", "slow-body"}, {"slowBytesPerSecond", 300000}});
  auto start = std::chrono::steady_clock::now();
  Reply d = server->get(kInstaller);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(d.body, *bytes);
  EXPECT_GE(took, 1500);  // 600000 bytes at 300000 a second
  setFault(json{{"fault", "slow-manifest"}, {"slowBytesPerSecond", 100}});
  start = std::chrono::steady_clock::now();
  Reply m = server->get(kManifest);
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(m.j()["product"], "KAVELOREMOTE");
  // At 100 bytes a second, a manifest longer than 100 bytes takes at least 1 s.
  EXPECT_GE(took, 1000);
}

TEST_F(Updates, ManifestCanBeReplacedWholesale) {
  json doc = {{"product", "kaveloremote"}, {"version", "9.9.9.9"}, {"installerBytes", 524287}};
  setFault(json{{"manifest", doc}});
  // The override is served exactly as given, compared as whole JSON.
  EXPECT_EQ(server->get(kManifest).j(), doc);
  // An unknown fault name is refused with 400, and TearDown then resets the state.
  json bad = {{"fault", "no-such-fault"}};
  Reply r = server->op("PUT", "/update", &bad);
  EXPECT_EQ(r.status, 400);
}

// A plain TEST with its own server started without --installer, so nothing is published.
TEST(UpdatesUnpublished, ManifestIsNotFoundWithoutAnInstaller) {
  ServerProcess server;
  Reply r = server.get(kManifest);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.errorCode(), "UPDATE_NOT_PUBLISHED");
  EXPECT_EQ(server.get(kInstaller).status, 404);
}

}  // namespace

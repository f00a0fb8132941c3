/*
 * Creates a development CA and a localhost server certificate signed by it under stateDir/tls on a
 * first start, and reuses them afterwards. ensureDevTls returns early when the three public files
 * exist. Otherwise it makes two 2048-bit RSA keys and builds the CA through newCert and addExt.
 * The CA signs itself, then signs the leaf. Four PEM files are then written through writePem.
 * KeyPtr and CertPtr free the OpenSSL objects on every return path, and failures come back as
 * text, with an empty text meaning success.
 */
#include "dev_tls.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace kvs {
namespace {

struct KeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509 *c) const { X509_free(c); } };
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

KeyPtr newRsaKey() {
  // RSA rather than EC: the oldest TLS stacks the agents meet (Windows 7) all take it.
  return KeyPtr(EVP_RSA_gen(2048));
}

// The context names the issuer so extensions such as the authority key identifier can be derived
// from the issuer certificate; the extension is added as a copy, so it is freed here.
bool addExt(X509 *cert, X509 *issuer, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

CertPtr newCert(EVP_PKEY *key, const char *cn, long days) {
  CertPtr cert(X509_new());
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the serial a positive ASN.1 INTEGER.
  serial[0] &= 0x7f;
  BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // notBefore is set one hour in the past so a client whose clock is slightly behind still accepts
  // the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // The lifetime is given in seconds; the CA's 3650 days become 315,360,000 s, well within long.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char *>("KAVELO development"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn), -1,
                             -1, 0);
  return cert;
}

bool writePem(const fs::path &path, bool isKey, EVP_PKEY *key, X509 *cert) {
  // The file is written under a .tmp name and renamed only after a successful close, so a reader
  // never sees a half-written PEM.
  fs::path tmp = path;
  tmp += ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  // NB: private keys are readable by their owner only.
  if (isKey) ::chmod(tmp.c_str(), 0600);
  bool ok = isKey ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                  : PEM_write_X509(f, cert) == 1;
  // Buffered write errors can surface only at fclose, so its result decides success too.
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) fs::rename(tmp, path, ec);
  return ok && !ec;
}

}  // namespace

std::string ensureDevTls(const std::string &stateDir, DevTlsFiles &out) {
  fs::path dir = fs::path(stateDir) / "tls";
  out.caCert = (dir / "ca.pem").string();
  out.cert = (dir / "localhost.pem").string();
  out.key = (dir / "localhost-key.pem").string();
  out.created = false;
  // Only the three files that ensureDevTls reports are checked; ca-key.pem is not required for
  // reuse.
  if (fs::exists(out.caCert) && fs::exists(out.cert) && fs::exists(out.key)) return "";

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return "cannot create " + dir.string() + ": " + ec.message();
  ::chmod(dir.c_str(), 0700);

  KeyPtr caKey = newRsaKey();
  KeyPtr leafKey = newRsaKey();
  if (!caKey || !leafKey) return "cannot generate RSA keys";

  CertPtr ca = newCert(caKey.get(), "KAVELO Remote Development CA", 3650);
  // The CA is self-issued: its issuer name is its own subject.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  if (!addExt(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !addExt(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExt(ca.get(), ca.get(), NID_subject_key_identifier, "hash"))
    return "cannot build the CA certificate";
  if (!X509_sign(ca.get(), caKey.get(), EVP_sha256())) return "cannot sign the CA certificate";

  // Browsers and TLS stacks refuse leaf certificates that live longer than 825 days.
  CertPtr leaf = newCert(leafKey.get(), "localhost", 825);
  // The leaf's issuer name must match the CA's subject for chain building.
  X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
  if (!addExt(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExt(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
      !addExt(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !addExt(leaf.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") ||
      !addExt(leaf.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !addExt(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always"))
    return "cannot build the localhost certificate";
  if (!X509_sign(leaf.get(), caKey.get(), EVP_sha256())) return "cannot sign the localhost certificate";

  // The CA key is written but not returned in out; it is needed only to sign, which happens here.
  if (!writePem(dir / "ca-key.pem", true, caKey.get(), nullptr) ||
      !writePem(out.key, true, leafKey.get(), nullptr) || !writePem(out.cert, false, nullptr, leaf.get()) ||
      !writePem(out.caCert, false, nullptr, ca.get()))
    return "cannot write the certificates under " + dir.string();
  out.created = true;
  return "";
}

}  // namespace kvs

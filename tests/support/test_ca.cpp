/*
 * Generates two root certificates and a set of leaf certificates with OpenSSL and writes them and
 * the leaf keys as PEM files. GetTestCa runs Make once; Make has Issue fill in and sign each
 * certificate, then stores it with WriteCert and WriteKey. The roots must exist before the leaves,
 * whose table points at the root certificates and keys. A failed step that is checked throws
 * through Die, and Made owns the folder and deletes it.
 */
#include "tests/support/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

[[noreturn]] void Die(const std::string& what) { throw std::runtime_error("test CA: " + what); }

KeyPtr NewKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Die("key generation failed");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Gives the extension parser both certificates, because values such as "hash" and "keyid:always"
  // are computed from them rather than taken literally.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension || !X509_add_ext(cert, extension, -1)) Die(std::string("extension ") + value);
  // X509_add_ext stores a copy, so the extension made here still has to be freed.
  X509_EXTENSION_free(extension);
}

// AltNames also selects the kind of certificate: null makes Issue write the CA extensions, while a
// set value makes an end certificate, which needs Usage as well.
struct CertPlan {
  const char* CommonName;
  const char* AltNames;  // subjectAltName value; nullptr for a root
  const char* Usage;     // extendedKeyUsage value; nullptr for a root
  long FromDays;         // validity, relative to now
  long ToDays;
};

// Issues one certificate for key. With a null issuer and issuerKey the certificate is its own
// issuer and key signs it; the two are passed together or both left null.
CertPtr Issue(const CertPlan& plan, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  CertPtr cert(X509_new());
  if (!cert) Die("no memory");
  X509_set_version(cert.get(), X509_VERSION_3);
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) Die("no random serial");
  // Clearing the top bit keeps the serial number within eight bytes in DER, which would otherwise
  // add a leading zero byte to keep it positive.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
  BN_free(number);
  // The offsets are seconds from now: -30 days becomes -2592000, and an end of -1 day lies 86400
  // seconds in the past.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), plan.FromDays * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), plan.ToDays * 86400L);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("netcrane tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(plan.CommonName), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  // Has to follow the subject entries: for a self-signed certificate the signer is this same
  // object, and its name is copied here.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  X509_set_pubkey(cert.get(), key);
  // The identifier is a hash of the public key, so the key must be set by now. It also comes
  // before the authority identifier, which a self-signed leaf derives from its own subject
  // identifier.
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (plan.AltNames) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), signer, NID_ext_key_usage, plan.Usage);
    AddExtension(cert.get(), signer, NID_subject_alt_name, plan.AltNames);
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) Die("signing failed");
  return cert;
}

void WriteFile(const std::string& path, const std::function<bool(BIO*)>& write) {
  BIO* out = BIO_new_file(path.c_str(), "w");
  if (!out || !write(out)) Die("cannot write " + path);
  BIO_free(out);
}

void WriteCert(const std::string& path, X509* cert) {
  WriteFile(path, [cert](BIO* out) { return PEM_write_bio_X509(out, cert) == 1; });
}

void WriteKey(const std::string& path, EVP_PKEY* key, const char* passPhrase = nullptr) {
  WriteFile(path, [&](BIO* out) {
    if (!passPhrase) return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // With a pass phrase the key is written as encrypted PKCS#8, using AES-256-CBC; the branch
    // above writes it in the clear.
    return PEM_write_bio_PKCS8PrivateKey(out, key, EVP_aes_256_cbc(), passPhrase,
                                         static_cast<int>(std::strlen(passPhrase)), nullptr, nullptr) == 1;
  });
}

std::string NameText(X509* cert) {
  char text[256];
  // Gives the slash-separated form, for example "/O=netcrane tests/CN=netcrane test root", cut off
  // if it doesn't fit the buffer.
  X509_NAME_oneline(X509_get_subject_name(cert), text, sizeof text);
  return text;
}

// Ties the folder's life to the object. Make creates it before the folder, so an error that
// unwinds Make also removes files already written.
struct Made {
  CTestCa Ca;
  ~Made() {
    std::error_code ignored;
    std::filesystem::remove_all(Ca.Folder, ignored);
  }
};

std::unique_ptr<Made> Make() {
  auto made = std::make_unique<Made>();
  CTestCa& ca = made->Ca;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/netcrane-ca-XXXXXX";
  // mkdtemp changes its argument, so it gets a writable copy with a terminating zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) Die("cannot make a temporary folder");
  ca.Folder = buffer.data();
  const std::string dir = ca.Folder + "/";

  KeyPtr rootKey = NewKey();
  CertPtr root = Issue({"netcrane test root", nullptr, nullptr, -1, 3650}, rootKey.get(), nullptr, nullptr);
  KeyPtr unknownKey = NewKey();
  CertPtr unknownRoot =
      Issue({"netcrane unknown root", nullptr, nullptr, -1, 3650}, unknownKey.get(), nullptr, nullptr);
  ca.CaFile = dir + "ca.pem";
  ca.UnknownCaFile = dir + "unknown-ca.pem";
  WriteCert(ca.CaFile, root.get());
  WriteCert(ca.UnknownCaFile, unknownRoot.get());
  ca.RootName = NameText(root.get());
  ca.UnknownRootName = NameText(unknownRoot.get());

  struct Leaf {
    CTestCertificate* Out;
    const char* File;
    CertPlan Details;
    X509* Issuer;
    EVP_PKEY* IssuerKey;
  };
  // The last entry is the prefix "IP:" followed by the IPv6 address ::1.
  const char* local = "DNS:localhost,IP:127.0.0.1,IP:::1";
  // The later rows each depart from the first in a point that a verifier checks: names, dates,
  // issuer or usage. The self-signed row has null issuer fields, which Issue takes as signing with
  // the leaf's own key.
  const Leaf leaves[] = {
      {&ca.Localhost, "localhost", {"localhost", local, "serverAuth", -1, 825}, root.get(), rootKey.get()},
      {&ca.OtherHost,
       "other",
       {"other.test", "DNS:other.test", "serverAuth", -1, 825},
       root.get(),
       rootKey.get()},
      {&ca.Expired, "expired", {"localhost", local, "serverAuth", -30, -1}, root.get(), rootKey.get()},
      {&ca.Unknown,
       "unknown",
       {"localhost", local, "serverAuth", -1, 825},
       unknownRoot.get(),
       unknownKey.get()},
      {&ca.SelfSigned, "self-signed", {"localhost", local, "serverAuth", -1, 825}, nullptr, nullptr},
      {&ca.Client,
       "client",
       {"netcrane test client", local, "clientAuth", -1, 825},
       root.get(),
       rootKey.get()},
  };
  for (const Leaf& leaf : leaves) {
    KeyPtr key = NewKey();
    CertPtr cert = Issue(leaf.Details, key.get(), leaf.Issuer, leaf.IssuerKey);
    leaf.Out->CertFile = dir + leaf.File + ".pem";
    leaf.Out->KeyFile = dir + leaf.File + ".key";
    WriteCert(leaf.Out->CertFile, cert.get());
    WriteKey(leaf.Out->KeyFile, key.get());
    // The same key is written a second time, encrypted, so this file also matches the client
    // certificate.
    if (leaf.Out == &ca.Client) {
      ca.EncryptedClientKey = dir + "client-encrypted.key";
      WriteKey(ca.EncryptedClientKey, key.get(), "secret");
    }
  }
  return made;
}

}  // namespace

const CTestCa& GetTestCa() {
  // Initialization of a local static runs once even when threads race for it. If Make throws, the
  // next call tries again.
  static const std::unique_ptr<Made> made = Make();
  return made->Ca;
}

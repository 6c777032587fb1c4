#include "certificates.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace pn::sandbox {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kDay = 24 * 3600;

Key NewKey() { return Key(EVP_EC_gen("P-256"), EVP_PKEY_free); }

Key ReadKey(const std::string& path) {
  Key key(nullptr, EVP_PKEY_free);
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    key.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
  }
  return key;
}

Cert ReadCert(const std::string& path) {
  Cert cert(nullptr, X509_free);
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    cert.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
  }
  return cert;
}

// Writes through a temporary file and a rename, so that a reader never sees
// half a file.
template <class WriteFn>
Status WritePem(const std::string& path, mode_t mode, WriteFn write) {
  std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "w");
  if (!f) return Fail("cannot write " + tmp);
  bool ok = write(f) == 1;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) return Fail("cannot write " + path);
  return {};
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

Cert MakeCert(EVP_PKEY* key, const std::string& common_name, X509* issuer, long days) {
  Cert cert(X509_new(), X509_free);
  X509_set_version(cert.get(), 2);
  BIGNUM* bn = BN_new();
  BN_rand(bn, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orbit Sandbox"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

Status MakeCa(const CertificateFiles& files, const std::string& ca_key_path) {
  Key key = NewKey();
  if (!key) return Fail("cannot create a key");
  Cert cert = MakeCert(key.get(), "Orbit Sandbox CA", nullptr, 3650);
  bool ok = AddExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
            AddExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
            AddExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash") &&
            X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) return Fail("cannot sign the CA certificate");
  PN_CHECK(WritePem(ca_key_path, 0600, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  }));
  return WritePem(files.ca, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
}

std::string AltNames(const std::vector<std::string>& hosts) {
  std::string names = "IP:127.0.0.1,DNS:localhost,DNS:*.localhost";
  for (const std::string& h : hosts) names += ",DNS:" + h;
  return names;
}

Status MakeServer(const CertificateFiles& files, X509* ca, EVP_PKEY* ca_key, const std::vector<std::string>& hosts) {
  Key key = NewKey();
  if (!key) return Fail("cannot create a key");
  Cert cert = MakeCert(key.get(), "localhost", ca, 825);
  bool ok = AddExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE") &&
            AddExtension(cert.get(), ca, NID_key_usage, "critical,digitalSignature") &&
            AddExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth") &&
            AddExtension(cert.get(), ca, NID_subject_alt_name, AltNames(hosts)) &&
            AddExtension(cert.get(), ca, NID_authority_key_identifier, "keyid") &&
            X509_sign(cert.get(), ca_key, EVP_sha256()) > 0;
  if (!ok) return Fail("cannot sign the server certificate");
  PN_CHECK(WritePem(files.server_key, 0600, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  }));
  return WritePem(files.server_cert, 0644, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
}

// The server certificate fits when the CA signed it, it is valid for at
// least another day and it names every host.
bool ServerFits(X509* server, EVP_PKEY* server_key, EVP_PKEY* ca_key, const std::vector<std::string>& hosts) {
  if (!server || !server_key || X509_verify(server, ca_key) != 1) return false;
  if (X509_check_private_key(server, server_key) != 1) return false;
  time_t soon = time(nullptr) + kDay;
  if (X509_cmp_time(X509_get0_notAfter(server), &soon) <= 0) return false;
  if (X509_check_ip_asc(server, "127.0.0.1", 0) != 1) return false;
  for (const std::string& h : hosts)
    if (X509_check_host(server, h.c_str(), h.size(), 0, nullptr) != 1) return false;
  return X509_check_host(server, "localhost", 9, 0, nullptr) == 1;
}

}  // namespace

Result<CertificateFiles> EnsureCertificates(const std::string& state_dir, const std::vector<std::string>& hosts) {
  CertificateFiles files{state_dir + "/ca.pem", state_dir + "/server.pem", state_dir + "/server-key.pem"};
  std::string ca_key_path = state_dir + "/ca-key.pem";
  Key ca_key = ReadKey(ca_key_path);
  Cert ca = ReadCert(files.ca);
  if (!ca || !ca_key || X509_check_private_key(ca.get(), ca_key.get()) != 1) {
    PN_CHECK(MakeCa(files, ca_key_path));
    ca_key = ReadKey(ca_key_path);
    ca = ReadCert(files.ca);
    if (!ca || !ca_key) return Fail("cannot read back the CA in " + state_dir);
  }
  Cert server = ReadCert(files.server_cert);
  Key server_key = ReadKey(files.server_key);
  if (!ServerFits(server.get(), server_key.get(), ca_key.get(), hosts))
    PN_CHECK(MakeServer(files, ca.get(), ca_key.get(), hosts));
  return files;
}

}  // namespace pn::sandbox

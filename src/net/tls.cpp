// Trust settings and certificate checks of the TLS client.
#include "net/tls.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/strings.h"
#include "net/errors.h"

namespace pn::net {
namespace {

// The names a certificate is valid for, for the mismatch message.
std::string CertificateNames(X509* cert) {
  if (cert == nullptr) return "";
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return "";
  std::string out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    std::string text;
    if (name->type == GEN_DNS) {
      const auto* s = name->d.dNSName;
      text.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
    } else if (name->type == GEN_IPADD) {
      const auto* s = name->d.iPAddress;
      char buf[INET6_ADDRSTRLEN] = {};
      int len = ASN1_STRING_length(s);
      if (len == 4 || len == 16) inet_ntop(len == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(s), buf, sizeof buf);
      text = buf;
    }
    if (text.empty()) continue;
    if (!out.empty()) out += ", ";
    out += text;
  }
  GENERAL_NAMES_free(names);
  return out;
}

// A wildcard stands for exactly one whole left-most label, also directly
// under a single-label name such as "*.localhost" (which OpenSSL's own
// check refuses).
bool WildcardMatches(std::string_view pattern, std::string_view host) {
  if (!pattern.starts_with("*.") || host.ends_with('.')) return false;
  auto dot = host.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return EqualsIgnoreCase(pattern.substr(1), host.substr(dot));
}

bool AnyWildcardMatches(X509* cert, const std::string& host) {
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return false;
  bool found = false;
  for (int i = 0; i < sk_GENERAL_NAME_num(names) && !found; ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type != GEN_DNS) continue;
    std::string_view pattern(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                             ASN1_STRING_length(name->d.dNSName));
    found = WildcardMatches(pattern, host);
  }
  GENERAL_NAMES_free(names);
  return found;
}

int CheckPeer(int ok, X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl != nullptr ? static_cast<PeerCheck*>(SSL_get_app_data(ssl)) : nullptr;
  if (check == nullptr) return ok;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (check->names.empty()) check->names = CertificateNames(leaf);
  if (!ok && X509_STORE_CTX_get_error(store) == X509_V_ERR_HOSTNAME_MISMATCH &&
      AnyWildcardMatches(leaf, check->server_name)) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  return ok;
}

// Whether `dir` holds certificates under their subject-hash names
// ("1a2b3c4d.0"), which OpenSSL can look up one at a time.
bool HasHashedCertificates(const char* dir) {
  DIR* d = ::opendir(dir);
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.size() >= 10 && name[8] == '.' && std::all_of(name.begin(), name.begin() + 8, [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c));
        })) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The CAs OpenSSL trusts by default: the file named by SSL_CERT_FILE, and
// the directories of SSL_CERT_DIR (or the system's). The system bundle file
// holds the same CAs as the system directory but takes ~100 ms to parse,
// so it is read only when SSL_CERT_FILE is unset and the system directory
// cannot stand in for it (replaced by SSL_CERT_DIR, or not hashed).
// A file that cannot be read leaves its CAs untrusted; the handshake says so.
void TrustSystemCas(SSL_CTX* ctx) {
  const char* file = std::getenv(X509_get_default_cert_file_env());
  const char* dirs = std::getenv(X509_get_default_cert_dir_env());
  if (dirs == nullptr) dirs = X509_get_default_cert_dir();
  if (file != nullptr) SSL_CTX_load_verify_file(ctx, file);
  X509_LOOKUP* lookup = X509_STORE_add_lookup(SSL_CTX_get_cert_store(ctx), X509_LOOKUP_hash_dir());
  if (lookup != nullptr) X509_LOOKUP_add_dir(lookup, dirs, X509_FILETYPE_PEM);
  bool own_dirs = std::getenv(X509_get_default_cert_dir_env()) != nullptr;
  if (file == nullptr && (own_dirs || !HasHashedCertificates(X509_get_default_cert_dir()))) {
    SSL_CTX_load_verify_file(ctx, X509_get_default_cert_file());
  }
  ERR_clear_error();
}
}  // namespace

std::string OpenSslText() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "unknown error";
}

// Certificate failures read "x509: certificate ..." so that callers (and
// users) recognise them.
Error CertificateError(const std::string& names, long code, const std::string& server_name) {
  std::string reason;
  switch (code) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: {
      reason = names.empty() ? "x509: certificate is not valid for any names, but wanted to match " + server_name
                             : "x509: certificate is valid for " + names + ", not " + server_name;
      break;
    }
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: reason = "x509: certificate has expired or is not yet valid"; break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: reason = "x509: certificate signed by unknown authority"; break;
    default: reason = std::string("x509: certificate is not trusted: ") + X509_verify_cert_error_string(code);
  }
  return NetFailure(FailureKind::kCertificate, "tls: failed to verify certificate: " + reason);
}

Status ExpectPeer(SSL* ssl, const TlsConfig::Impl& config, PeerCheck& check, const std::string& server_name) {
  check.server_name = server_name;
  SSL_set_app_data(ssl, &check);
  bool ip = IsIpLiteral(server_name);
  if (!ip) SSL_set_tlsext_host_name(ssl, server_name.c_str());
  if (config.insecure) return {};
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  int ok = ip ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), server_name.c_str())
              : SSL_set1_host(ssl, server_name.c_str());
  if (ok != 1) return Fail("tls: invalid server name \"" + server_name + "\"");
  return {};
}

TlsConfig::~TlsConfig() = default;

Result<std::shared_ptr<TlsConfig>> TlsConfig::New(bool insecure_skip_verify) {
  std::shared_ptr<TlsConfig> config(new TlsConfig());
  config->impl_ = std::make_unique<Impl>();
  auto& impl = *config->impl_;
  impl.insecure = insecure_skip_verify;
  impl.ctx = SSL_CTX_new(TLS_client_method());
  if (impl.ctx == nullptr) return Fail("tls: cannot create context: " + OpenSslText());
  SSL_CTX_set_min_proto_version(impl.ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(impl.ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(impl.ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (insecure_skip_verify) {
    SSL_CTX_set_verify(impl.ctx, SSL_VERIFY_NONE, nullptr);
  } else {
    TrustSystemCas(impl.ctx);
    SSL_CTX_set_verify(impl.ctx, SSL_VERIFY_PEER, CheckPeer);
  }
  return config;
}

}  // namespace pn::net

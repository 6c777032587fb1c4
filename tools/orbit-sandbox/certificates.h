#pragma once
// The sandbox's private certificate authority and its server certificate for
// 127.0.0.1, localhost and the regional "<region>.localhost" names. Created
// in the state folder on first start and reused while they still fit.
#include <string>
#include <vector>

#include "base/error.h"

namespace pn::sandbox {

struct CertificateFiles {
  std::string ca;           // PEM certificate of the authority: what clients trust
  std::string server_cert;  // PEM server certificate
  std::string server_key;   // PEM private key of the server (mode 0600)
};

// `hosts` are DNS names the server certificate must cover besides 127.0.0.1,
// "localhost" and "*.localhost". (Name checks refuse a wildcard directly
// under a top-level name, so regional names are listed one by one.)
Result<CertificateFiles> EnsureCertificates(const std::string& state_dir, const std::vector<std::string>& hosts);

}  // namespace pn::sandbox

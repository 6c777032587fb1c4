// The authenticators and the base service against the platform stand-in:
// the real token service over HTTPS with its own certificate authority.
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "core/base_service.h"
#include "core/iam_authenticator.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::core {
namespace {

// Points SSL_CERT_FILE at `file` (or unsets it) for one scope.
class CertFileScope {
 public:
  // Remembers any current SSL_CERT_FILE value so the destructor can restore it; a null file unsets
  // the variable.
  explicit CertFileScope(const char* file) {
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    if (file)
      ::setenv("SSL_CERT_FILE", file, 1);
    else
      ::unsetenv("SSL_CERT_FILE");
  }
  ~CertFileScope() {
    if (old_)
      ::setenv("SSL_CERT_FILE", old_->c_str(), 1);
    else
      ::unsetenv("SSL_CERT_FILE");
  }

 private:
  // Holds the value from before the scope, or nullopt if the variable was unset.
  std::optional<std::string> old_;
};

std::shared_ptr<net::Client> FreshClient() {
  // Each call makes a separate client with a 30-second timeout, so each authenticator or service
  // gets a client of its own.
  return std::make_shared<net::Client>(net::NewTransport({}), net::ClientOptions{.timeout = std::chrono::seconds(30)});
}

TEST(SandboxTokenService, IamTokenOverHttps) {
  pn::testing::Sandbox sb;
  // Trusting the sandbox's own certificate authority lets the HTTPS token request verify.
  CertFileScope trust(sb.ca_file().c_str());

  auto auth = *NewIamAuthenticator("sandbox-user-apikey", sb.url() + "/identity/token", "", "", false, std::nullopt);
  auth->SetClient(FreshClient());
  net::Request req;
  auto signed_ok = auth->Authenticate(req);
  ASSERT_TRUE(signed_ok) << signed_ok.error().message();
  const std::string authorization = req.header.Get("Authorization").value_or("");
  // On success, Authenticate adds "Bearer " plus a token. The length check rules out an empty
  // token.
  EXPECT_TRUE(authorization.starts_with("Bearer ") && authorization.size() > 20) << authorization;

  auto unknown = *NewIamAuthenticator("nope", sb.url() + "/identity/token", "", "", false, std::nullopt);
  unknown->SetClient(FreshClient());
  net::Request other;
  auto s = unknown->Authenticate(other);
  ASSERT_FALSE(s);
  // A rejected key fails, and the error message includes the token service's response body.
  EXPECT_THAT(s, FailsWith(::testing::HasSubstr("ZVNIM0415E"))) << s.error().message();  // the body itself
  // The failed request gets no Authorization header.
  EXPECT_FALSE(other.header.Has("Authorization"));
}

TEST(SandboxTokenService, UntrustedCertificateAndDisabledVerification) {
  pn::testing::Sandbox sb;
  // With no certificate file set, the sandbox certificate is not trusted.
  CertFileScope no_trust(nullptr);
  auto options = std::make_shared<ServiceOptions>();
  options->URL = sb.url();
  options->Authenticator = std::make_shared<NoAuthAuthenticator>();
  auto service = *NewBaseService(options);
  service.SetHTTPClient(FreshClient());

  net::Request req;
  req.url = sb.url() + "/identity/token";
  Result<DetailedResponse> refused = service.Request(req);
  ASSERT_FALSE(refused.has_value());
  // The TLS failure happens before any HTTP response, so the result has no response.
  EXPECT_FALSE(ResponseOf(refused));
  EXPECT_THAT(refused,
              FailsWith(::testing::StartsWith("The connection failed because the SSL certificate is not valid.")))
      << refused.error().message();

  // Once verification is off, the same request reaches the server. It comes back with an error
  // status, but this time a response is attached.
  service.DisableSSLVerification();
  Result<DetailedResponse> answered = service.Request(req);  // a GET the token service refuses, but over TLS
  ASSERT_TRUE(ResponseOf(answered)) << answered.error().message();
  EXPECT_GE(ResponseOf(answered)->StatusCode, 400);
}

}  // namespace
}  // namespace pn::core

#include "commands/pushservicev1/service_client.h"

#if __has_include("push/push_service_v1.h")
#include "push/push_service_v1.h"
#define PN_HAVE_PUSH_CLIENT 1
#endif

namespace pn::commands::pushservicev1 {

Result<std::shared_ptr<::pn::pushservicev1::PushServiceV1>> NewPushClient(
    std::shared_ptr<core::Authenticator> authenticator, const std::string& url) {
#ifdef PN_HAVE_PUSH_CLIENT
  ::pn::pushservicev1::PushServiceV1Options options;
  options.Authenticator = std::move(authenticator);
  options.URL = url;
  return ::pn::pushservicev1::NewPushServiceV1UsingExternalConfig(options);
#else
  (void)authenticator;
  (void)url;
  return Fail("the push service client is not available in this build");
#endif
}

}  // namespace pn::commands::pushservicev1

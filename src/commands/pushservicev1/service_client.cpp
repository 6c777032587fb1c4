/*
 * Builds the push service client from an authenticator and a URL through the
 * external-configuration factory. A failed status or an absent service both become a failure, so a
 * success always holds a client.
 */
#include "commands/pushservicev1/service_client.h"

#include "push/push_service.h"

namespace pn::commands::pushservicev1 {

Result<std::shared_ptr<::pn::pushservicev1::PushServiceV1>> NewPushClient(
    std::shared_ptr<core::Authenticator> authenticator, const std::string& url) {
  ::pn::pushservicev1::PushServiceV1Options options;
  options.Authenticator = std::move(authenticator);
  options.URL = url;
  auto made = ::pn::pushservicev1::NewPushServiceV1UsingExternalConfig(options);
  if (!made.status) return Fail(made.status.error());
  if (!made.service) return Fail("the push service client could not be created");
  return std::make_shared<::pn::pushservicev1::PushServiceV1>(std::move(*made.service));
}

}  // namespace pn::commands::pushservicev1

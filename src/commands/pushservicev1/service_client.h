#pragma once
// Making the push service client over an authenticator and a service URL.
#include <memory>
#include <string>

#include "base/error.h"
#include "core/authenticator.h"

namespace pn::pushservicev1 {
class PushServiceV1;
}

namespace pn::commands::pushservicev1 {

// The client from external configuration, with `url` taking precedence over
// any configured service URL and the default service name.
Result<std::shared_ptr<::pn::pushservicev1::PushServiceV1>> NewPushClient(
    std::shared_ptr<core::Authenticator> authenticator, const std::string& url);

}  // namespace pn::commands::pushservicev1

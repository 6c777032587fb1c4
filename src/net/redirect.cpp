#include "net/redirect.h"

#include <cctype>

#include "base/control_escape.h"
#include "base/strings.h"
#include "i18n/i18n.h"
#include "net/credentials.h"
#include "net/errors.h"

namespace pn::net {
namespace {

// A host name as compared: letter case and a final dot do not count.
std::string HostName(std::string_view text) {
  if (text.ends_with('.')) text.remove_suffix(1);
  return AsciiLower(text);
}

// The port as a number, so that "0443" is 443; the URL parser allows at
// most five digits.
long Port(const Url& url) {
  std::string port = url.EffectivePort();
  return port.empty() ? -1 : std::stol(port);
}

}  // namespace

bool IsRedirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

bool SameOrigin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && HostName(a.host) == HostName(b.host) && Port(a) == Port(b);
}

std::string Address(const Url& url) {
  Url shown = url;
  shown.raw_query.clear();
  // A Location header is the server's text: what a terminal would act on is
  // escaped (the path as on the request line).
  return EscapeControls(shown.scheme + "://" + shown.Authority() + shown.RequestUri());
}

Status CheckRedirect(const Request& request, const Url& from, const Url& to) {
  if (SameOrigin(from, to) || !CarriesCredentials(request)) return {};
  return std::unexpected(NetFailure(
      FailureKind::kInsecure,
      i18n::Tr("the redirect from {{.From}} to {{.To}} was not followed: the request carries credentials, which go "
               "only to the scheme, host and port they were sent to",
               {{"From", Address(from)}, {"To", Address(to)}})));
}

}  // namespace pn::net

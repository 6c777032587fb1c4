#include "net/redirect.h"

#include <cctype>

#include "i18n/i18n.h"
#include "net/credentials.h"
#include "net/errors.h"

namespace pn::net {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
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
  return a.scheme == b.scheme && Lower(a.host) == Lower(b.host) && Port(a) == Port(b);
}

std::string Address(const Url& url) { return url.scheme + "://" + url.Authority() + url.path; }

Status CheckRedirect(const Request& request, const Url& from, const Url& to) {
  if (SameOrigin(from, to) || !CarriesCredentials(request)) return {};
  return std::unexpected(NetFailure(
      FailureKind::kInsecure,
      i18n::Tr("the redirect from {{.From}} to {{.To}} was not followed: the request carries credentials, which go "
               "only to the scheme, host and port they were sent to",
               {{"From", Address(from)}, {"To", Address(to)}})));
}

}  // namespace pn::net

#include "trace/transport.h"

#include <algorithm>
#include <ctime>

#include "base/control_escape.h"
#include "i18n/i18n.h"
#include "net/pipeline.h"
#include "net/url.h"
#include "terminal/colors.h"
#include "trace/printer.h"
#include "trace/sanitize.h"

namespace pn::trace {
namespace {

// Header lines sorted by name (stable for repeated names); line breaks
// inside values shown as blanks so that a value cannot fake extra lines.
std::string SortedHeaderLines(const net::Header& header) {
  auto fields = header.fields();
  std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (auto [name, value] : fields) {
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    out += name + ": " + value + "\r\n";
  }
  return out;
}

// Rendered head lines as the trace shows them: credentials masked, and
// control characters from the peer escaped (line ends kept), so that a
// trace on the terminal cannot be taken over by what a server sent.
std::string ShownHead(std::string_view rendered) { return EscapeControls(Sanitize(rendered), true); }

// Masking looks this far past the cut, so that a secret whose name starts
// before it is recognised whole; what lies beyond is never shown.
constexpr std::size_t kMaskedBodyBytes = 2 * kShownBodyBytes;

// The first bytes of a request body that masking needs, without copying
// the rest of a large body.
std::string BodyPrefix(const net::Request& request) {
  std::string out = request.body.substr(0, kMaskedBodyBytes);
  for (std::string_view part : request.body_parts) {
    if (out.size() >= kMaskedBodyBytes) break;
    out += part.substr(0, kMaskedBodyBytes - out.size());
  }
  return out;
}

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::size_t CharacterBoundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && limit - end < 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return limit - end < 4 ? end : limit;
}

}  // namespace

std::string ShownBody(std::string_view body, std::size_t size) {
  std::string masked = Sanitize(body.substr(0, kMaskedBodyBytes));
  if (size <= kShownBodyBytes) return EscapeControls(masked, true);
  masked.resize(CharacterBoundary(masked, kShownBodyBytes));
  return EscapeControls(masked, true) + "\n[body cut after " + std::to_string(masked.size()) + " bytes; " +
         std::to_string(size) + " bytes in all]";
}

Result<std::string> DumpRequest(const net::Request& request) {
  PN_TRY(net::Url url, net::ParseUrl(request.url));
  net::Header header = request.header;
  std::string host = header.Get("Host").value_or(url.Authority());
  header.Del("Host");
  std::string out = request.method + " " + url.RequestUri() + " HTTP/1.1\r\nHost: " + host + "\r\n";
  out += SortedHeaderLines(header);
  out += "\r\n";
  return out;
}

std::string DumpResponse(const net::Response& response) {
  std::string out = response.proto + " " + response.status + "\r\n";
  out += SortedHeaderLines(response.header);
  out += "\r\n";
  return out;
}

std::string FormatLocalTime(std::chrono::system_clock::time_point t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out = buf;
  long offset = local.tm_gmtoff;
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  offset = std::labs(offset) / 60;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 60, offset % 60);
  return out + buf;
}

Result<net::Response> TraceLoggingTransport::RoundTrip(const net::Request& request) {
  auto start = std::chrono::system_clock::now();
  auto start_mono = net::Clock::now();
  auto log = Logger;  // the log current when the exchange began
  // Without a log nothing is dumped: a large body is neither copied nor
  // scanned for secrets.
  if (dynamic_cast<const NullLogger*>(log.get()) != nullptr) return rt_->RoundTrip(request);

  bool show_request_body =
      request.header.Get("Content-Type").value_or("").find("multipart/form-data") == std::string::npos;
  auto dumped = DumpRequest(request);
  if (!dumped) {
    log->Print(
        {i18n::SdkTr("An error occurred while dumping request:\n{{.Error}}\n", {{"Error", dumped.error().message()}})});
  } else {
    std::string shown = ShownHead(*dumped);
    if (show_request_body) shown += ShownBody(BodyPrefix(request), request.BodySize());
    log->Printf("\n%s [%s]\n%s\n", {terminal::HeaderColor(i18n::SdkTr("REQUEST:")), FormatLocalTime(start), shown});
    if (!show_request_body) log->Println({"[MULTIPART/FORM-DATA CONTENT HIDDEN]"});
  }

  auto response = rt_->RoundTrip(request);
  if (!response) return response;

  auto end = std::chrono::system_clock::now();
  double elapsed_ms = std::chrono::duration<double, std::milli>(net::Clock::now() - start_mono).count();
  bool show_response_body = response->header.Get("Content-Type").value_or("").find("octet-stream") == std::string::npos;
  std::string shown = ShownHead(DumpResponse(*response));
  if (show_response_body) shown += ShownBody(response->body, response->body.size());
  log->Printf("\n%s [%s] %s %.0fms\n%s\n", {terminal::HeaderColor(i18n::SdkTr("RESPONSE:")), FormatLocalTime(end),
                                            terminal::HeaderColor(i18n::SdkTr("Elapsed:")), elapsed_ms, shown});
  if (!show_response_body) log->Println({"[SKIP BINARY OCTET-STREAM CONTENT]"});
  return response;
}

std::shared_ptr<TraceLoggingTransport> NewTraceLoggingTransport(std::shared_ptr<net::RoundTripper> rt) {
  return std::make_shared<TraceLoggingTransport>(rt ? std::move(rt) : net::DefaultTransport());
}

void InstallHttpTrace() {
  net::SetTraceHooks({
      .stage = [](std::shared_ptr<net::RoundTripper> rt) -> std::shared_ptr<net::RoundTripper> {
        return NewTraceLoggingTransport(std::move(rt));
      },
      // A note may quote the server (a Location, a status phrase).
      .note = [](const std::string& line) { Logger->Println({Sanitize(EscapeControls(line))}); },
  });
}

}  // namespace pn::trace

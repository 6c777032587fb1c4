#include "trace/transport.h"

#include <algorithm>
#include <ctime>

#include "base/control_escape.h"
#include "i18n/i18n.h"
#include "net/url.h"
#include "terminal/colors.h"
#include "trace/printer.h"
#include "trace/sanitize.h"

namespace pn::trace {
namespace {

// A rendered exchange as the trace shows it: credentials masked, and control
// characters from the peer escaped (line ends kept), so that a trace on the
// terminal cannot be taken over by what a server sent.
std::string Shown(std::string_view rendered) { return EscapeControls(Sanitize(rendered), true); }

}  // namespace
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

}  // namespace

Result<std::string> DumpRequest(const net::Request& request, bool with_body) {
  PN_TRY(net::Url url, net::ParseUrl(request.url));
  net::Header header = request.header;
  std::string host = header.Get("Host").value_or(url.Authority());
  header.Del("Host");
  std::string out = request.method + " " + url.RequestUri() + " HTTP/1.1\r\nHost: " + host + "\r\n";
  out += SortedHeaderLines(header);
  out += "\r\n";
  if (!with_body) return out;
  out += request.body;
  for (std::string_view part : request.body_parts) out += part;
  return out;
}

std::string DumpResponse(const net::Response& response, bool with_body) {
  std::string out = response.proto + " " + response.status + "\r\n";
  out += SortedHeaderLines(response.header);
  out += "\r\n";
  if (with_body) out += response.body;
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
  auto dumped = DumpRequest(request, show_request_body);
  if (!dumped) {
    log->Print(
        {i18n::SdkTr("An error occurred while dumping request:\n{{.Error}}\n", {{"Error", dumped.error().message()}})});
  } else {
    log->Printf("\n%s [%s]\n%s\n",
                {terminal::HeaderColor(i18n::SdkTr("REQUEST:")), FormatLocalTime(start), Shown(*dumped)});
    if (!show_request_body) log->Println({"[MULTIPART/FORM-DATA CONTENT HIDDEN]"});
  }

  auto response = rt_->RoundTrip(request);
  if (!response) return response;

  auto end = std::chrono::system_clock::now();
  double elapsed_ms = std::chrono::duration<double, std::milli>(net::Clock::now() - start_mono).count();
  bool show_response_body = response->header.Get("Content-Type").value_or("").find("octet-stream") == std::string::npos;
  log->Printf("\n%s [%s] %s %.0fms\n%s\n", {terminal::HeaderColor(i18n::SdkTr("RESPONSE:")), FormatLocalTime(end),
                                            terminal::HeaderColor(i18n::SdkTr("Elapsed:")), elapsed_ms,
                                            Shown(DumpResponse(*response, show_response_body))});
  if (!show_response_body) log->Println({"[SKIP BINARY OCTET-STREAM CONTENT]"});
  return response;
}

std::shared_ptr<TraceLoggingTransport> NewTraceLoggingTransport(std::shared_ptr<net::RoundTripper> rt) {
  return std::make_shared<TraceLoggingTransport>(rt ? std::move(rt) : net::DefaultTransport());
}

}  // namespace pn::trace

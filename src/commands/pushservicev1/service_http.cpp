/*
 * Sends the GET requests of the resource-controller lookups. Each call makes its own client over a
 * trace-logging transport with a 10-second timeout and puts the token verbatim in Authorization.
 * On a send failure it writes a line stamped with local time to standard error, then returns the
 * failure to the caller.
 */
#include <chrono>
#include <ctime>
#include <iostream>

#include "base/control_escape.h"
#include "commands/pushservicev1/service.h"
#include "net/http.h"
#include "trace/transport.h"

namespace pn::commands::pushservicev1 {
namespace {

// "2006/01/02 15:04:05 " in local time, as diagnostic lines start.
std::string LocalStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  // The format gives 20 characters plus the terminator, well inside the 32-byte buffer;
  // localtime_r avoids the shared static result of localtime.
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return buffer;
}

}  // namespace

Result<net::Response> HTTPGetResponse(const std::string& url, const std::string& token) {
  net::Client client(trace::NewTraceLoggingTransport(net::DefaultTransport()),
                     net::ClientOptions{.timeout = std::chrono::seconds(10)});
  net::Request request;
  request.method = "GET";
  request.url = url;
  request.header.Set("Accept", "application/json");
  request.header.Set("Authorization", token);
  auto response = client.Do(std::move(request));
  if (!response) {
    // Control characters in the error text are escaped, so they cannot act on the terminal.
    std::cerr << LocalStamp() << "Problem sending request " << EscapeControls(response.error().message()) << " \n"
              << std::flush;
  }
  return response;
}

Result<std::string> HTTPGet(const std::string& url, const std::map<std::string, std::string>&,
                            const std::string& token) {
  PN_TRY(net::Response response, HTTPGetResponse(url, token));
  return std::move(response.body);
}

}  // namespace pn::commands::pushservicev1

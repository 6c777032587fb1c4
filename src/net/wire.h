#pragma once
// HTTP/1.1 on the wire: the request text, and the response read back with
// its body (Content-Length, chunked, or up to the close of the connection).
#include <cstddef>
#include <string>

#include "net/conn.h"
#include "net/http.h"

namespace pn::net {

// Limits on what a server may send, so that a broken or hostile peer cannot
// exhaust memory.
inline constexpr size_t kMaxHeaderBytes = 1 << 20;
inline constexpr size_t kMaxBodyBytes = 256u << 20;

// Buffered reading from a connection.
class Reader {
 public:
  explicit Reader(Conn& conn) : conn_(conn) {}
  // One line without its CR LF; fails past `limit` bytes.
  Result<std::string> ReadLine(size_t limit, Deadline deadline);
  Status ReadExactly(size_t n, std::string& out, Deadline deadline);
  Status ReadToEnd(std::string& out, size_t limit, Deadline deadline);
  // Bytes received so far (to tell "nothing came back" from a broken reply).
  size_t consumed() const { return consumed_; }

 private:
  Status Fill(Deadline deadline);  // at least one more byte, or "EOF"
  Conn& conn_;
  std::string buf_;
  size_t pos_ = 0;
  size_t consumed_ = 0;
  bool eof_ = false;
};

// Checks method and header fields; a value with CR or LF would smuggle
// extra headers and is refused.
Status ValidateRequest(const Request& request);

// The request text. `target` is the request URI (origin form, or the whole
// URL towards a proxy); `host` the Host header; `extra` additional lines.
std::string FormatRequest(const Request& request, const std::string& target, const std::string& host,
                          const Header& extra);
// The same without the body, which the caller writes after it (a large
// body is then never copied).
std::string FormatRequestHead(const Request& request, const std::string& target, const std::string& host,
                              const Header& extra);

struct ReadResult {
  Response response;
  bool keep_alive = false;
};

// Reads one response (skipping 1xx interim answers) into `result`. A failure
// in the body is marked with `in_body`; `result` then holds the head and the
// part of the body that arrived.
Status ReadResponse(Reader& reader, const std::string& method, Deadline deadline, ReadResult& result, bool* in_body);

// The rest of a response whose head `result.response` already holds.
Status ReadResponseRest(Reader& reader, const std::string& method, Deadline deadline, ReadResult& result,
                        bool* in_body);

// Reads only the status line and header (a proxy's answer to CONNECT).
Result<Response> ReadResponseHead(Reader& reader, Deadline deadline);

}  // namespace pn::net

/*
 * Reads and writes HTTP/1.1 messages over a connection through the buffered Reader, whose buf_
 * holds received bytes, pos_ marks the next unread one, consumed_ counts bytes handed out and eof_
 * records that the peer closed. Fill reports the peer's close as an error whose message is exactly
 * "EOF"; the read methods compare that text to tell a clean close from a failure. ReadResponse
 * reads status heads, skipping interim 1xx answers, and hands over to ReadResponseRest. That
 * method picks the body framing: none, chunked, Content-Length, or everything up to the close. On
 * the request side, ValidateRequest checks a request and FormatRequestHead builds its text.
 */
#include "net/wire.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/strings.h"
#include "net/errors.h"

namespace pn::net {
namespace {

// Optional white space around header values.
constexpr std::string_view kOws = " \t";

// A byte counts when std::isalnum accepts it or it is one of the listed marks; callers cast to
// unsigned char so bytes above 127 never reach isalnum as negative values.
bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// An empty string is not a token, so an empty method or header name is refused.
bool IsToken(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

// Only `list` is lowered, so `token` must be given in lower case. For example, "Keep-Alive,
// Upgrade" becomes "keep-alive" and "upgrade" after splitting and trimming. The `<=` also examines
// the empty element after a trailing comma; start then passes size() and the loop ends.
bool ContainsToken(const std::string& list, std::string_view token) {
  const std::string lower = AsciiLower(list);
  size_t start = 0;
  while (start <= lower.size()) {
    auto end = lower.find(',', start);
    if (end == std::string::npos) end = lower.size();
    if (Trim(std::string_view(lower).substr(start, end - start), kOws) == token) return true;
    start = end + 1;
  }
  return false;
}

// Wraps text as a protocol failure, as opposed to a timeout or an I/O error.
Error Malformed(std::string what) { return NetFailure(FailureKind::kProtocol, std::move(what)); }

// Reads lines until the empty line that ends the block. Names are canonicalised and values trimmed
// of spaces and tabs. A repeated name is added again, not replaced.
Status ReadHeaderFields(Reader& reader, Header& header, Deadline deadline) {
  size_t total = 0;
  for (;;) {
    PN_TRY(std::string line, reader.ReadLine(kMaxHeaderBytes, deadline));
    // Each line counts with two bytes for its CR LF, even if only LF came, so many short lines
    // still add up to the whole-block limit.
    total += line.size() + 2;
    if (total > kMaxHeaderBytes) {
      return std::unexpected(Malformed("net/http: server response headers exceeded 1048576 bytes; aborted"));
    }
    if (line.empty()) return {};
    // On the first line there is no field yet, so a leading blank falls through to the token check
    // below and fails, since the name then starts with white space.
    if ((line[0] == ' ' || line[0] == '\t') && !header.empty()) {
      continue;  // obsolete line folding: ignored
    }
    auto colon = line.find(':');
    if (colon == std::string::npos || !IsToken(std::string_view(line).substr(0, colon))) {
      return std::unexpected(Malformed("malformed MIME header line: " + line));
    }
    header.Add(CanonicalHeaderKey(line.substr(0, colon)),
               std::string(Trim(std::string_view(line).substr(colon + 1), kOws)));
  }
}

// The whole text must be digits of `base`. Signs, white space and overflow all fail. For example,
// "1a" in base 16 gives 26, while "1a;" fails because `end` stops short.
Result<size_t> ParseSize(std::string_view text, int base) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return Fail("bad number");
  return value;
}

// Each chunk is a hex size line, with any ";extension" ignored, then that many bytes, then an
// empty line. A zero size ends the body, and the trailer fields that follow are read and dropped.
Status ReadChunked(Reader& reader, std::string& body, Deadline deadline) {
  for (;;) {
    PN_TRY(std::string line, reader.ReadLine(4096, deadline));
    auto semi = line.find(';');
    // Without ';', npos makes substr take the whole line.
    auto size = ParseSize(Trim(std::string_view(line).substr(0, semi), kOws), 16);
    if (!size) return std::unexpected(Malformed("malformed chunked encoding"));
    // Written as a subtraction so that a huge size cannot overflow the sum. body.size() stays
    // within kMaxBodyBytes because every earlier chunk passed this check.
    if (*size > kMaxBodyBytes - body.size()) return std::unexpected(Malformed("http: response body too large"));
    if (*size == 0) break;
    PN_CHECK(reader.ReadExactly(*size, body, deadline));
    // If extra bytes precede the line end, the returned line is not empty and the check below
    // fails.
    PN_TRY(std::string crlf, reader.ReadLine(2, deadline));
    if (!crlf.empty()) return std::unexpected(Malformed("malformed chunked encoding"));
  }
  Header trailer;
  return ReadHeaderFields(reader, trailer, deadline);
}

}  // namespace

// Once every buffered byte has been consumed, the buffer is emptied so it does not grow over the
// life of the connection. A partly read buffer keeps its prefix. eof_ is sticky: after the first
// zero-byte read, no further reads are attempted.
Status Reader::Fill(Deadline deadline) {
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  if (eof_) return Fail("EOF");
  // Checked here as well as while waiting, so that a peer that never stops
  // sending cannot outlast the deadline either.
  if (deadline && Clock::now() >= *deadline) return std::unexpected(NetFailure(FailureKind::kTimeout, "i/o timeout"));
  char chunk[16384];
  PN_TRY(size_t n, conn_.Read(chunk, sizeof chunk, deadline));
  if (n == 0) {
    eof_ = true;
    return Fail("EOF");
  }
  buf_.append(chunk, n);
  return {};
}

// Scans from pos_ for LF and drops one trailing CR, so both CRLF and bare LF endings are accepted.
// `limit` is checked only against pending bytes that hold no LF yet.
Result<std::string> Reader::ReadLine(size_t limit, Deadline deadline) {
  for (;;) {
    auto nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      std::string line = buf_.substr(pos_, nl - pos_);
      consumed_ += nl + 1 - pos_;
      pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buf_.size() - pos_ > limit) return std::unexpected(Malformed("http: header line too long"));
    auto filled = Fill(deadline);
    if (!filled) {
      // A close before any byte was consumed or buffered stays plain "EOF", meaning nothing came
      // back; a close partway through becomes "unexpected EOF".
      if (filled.error().message() == "EOF" && consumed_ + buf_.size() - pos_ > 0) return Fail("unexpected EOF");
      return std::unexpected(filled.error());
    }
  }
}

// Moves what is buffered into `out` and refills until the remainder fits. After a close partway
// through, `out` keeps the part that arrived. With n of zero, nothing is read.
Status Reader::ReadExactly(size_t n, std::string& out, Deadline deadline) {
  while (buf_.size() - pos_ < n) {
    size_t have = buf_.size() - pos_;
    out.append(buf_, pos_, have);
    consumed_ += have;
    n -= have;
    pos_ = buf_.size();
    auto filled = Fill(deadline);
    if (!filled) return filled.error().message() == "EOF" ? Fail("unexpected EOF") : filled;
  }
  out.append(buf_, pos_, n);
  consumed_ += n;
  pos_ += n;
  return {};
}

// The peer's close is success here. `limit` applies to out.size(), including whatever `out` held
// before the call.
Status Reader::ReadToEnd(std::string& out, size_t limit, Deadline deadline) {
  for (;;) {
    out.append(buf_, pos_, std::string::npos);
    consumed_ += buf_.size() - pos_;
    pos_ = buf_.size();
    if (out.size() > limit) return std::unexpected(Malformed("http: response body too large"));
    auto filled = Fill(deadline);
    if (!filled) return filled.error().message() == "EOF" ? Status{} : filled;
  }
}

// Only CR, LF and NUL are refused in values; other control bytes pass.
Status ValidateRequest(const Request& request) {
  if (!IsToken(request.method)) return Fail("net/http: invalid method \"" + request.method + "\"");
  for (const auto& [name, value] : request.header.fields()) {
    if (!IsToken(name)) return Fail("net/http: invalid header field name \"" + name + "\"");
    for (char c : value) {
      if (c == '\r' || c == '\n' || c == '\0') {
        return Fail("net/http: invalid header field value for \"" + name + "\"");
      }
    }
  }
  return {};
}

// The body string comes first, then each body part in order.
std::string FormatRequest(const Request& request, const std::string& target, const std::string& host,
                          const Header& extra) {
  std::string out = FormatRequestHead(request, target, host, extra) + request.body;
  for (std::string_view part : request.body_parts) out += part;
  return out;
}

// Names are compared after canonicalising, so a user "content-length" is also dropped. Host always
// comes from the argument. Lines in `extra` are written unfiltered. An empty POST sends
// "Content-Length: 0", while an empty GET sends none.
std::string FormatRequestHead(const Request& request, const std::string& target, const std::string& host,
                              const Header& extra) {
  std::string out = request.method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  auto skip = [](const std::string& name) {
    std::string c = CanonicalHeaderKey(name);
    return c == "Host" || c == "Content-Length" || c == "Transfer-Encoding";
  };
  for (const auto& [name, value] : request.header.fields()) {
    if (!skip(name)) out += name + ": " + value + "\r\n";
  }
  for (const auto& [name, value] : extra.fields()) out += name + ": " + value + "\r\n";
  std::size_t length = request.BodySize();
  bool sends_length = length > 0 || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (sends_length) out += "Content-Length: " + std::to_string(length) + "\r\n";
  out += "\r\n";
  return out;
}

// For "HTTP/1.1 200 OK": proto is "HTTP/1.1", status is "200 OK" and code is 200. "HTTP/1.1 2000"
// fails because status[3] is '0', not a space, and "HTTP/1.1 20" fails as 20 < 100.
Result<Response> ReadResponseHead(Reader& reader, Deadline deadline) {
  PN_TRY(std::string line, reader.ReadLine(kMaxHeaderBytes, deadline));
  Response response;
  auto sp = line.find(' ');
  if (sp == std::string::npos || !line.starts_with("HTTP/")) {
    return std::unexpected(Malformed("malformed HTTP response \"" + line + "\""));
  }
  response.proto = line.substr(0, sp);
  response.status = Trim(std::string_view(line).substr(sp + 1), kOws);
  auto code = ParseSize(std::string_view(response.status).substr(0, 3), 10);
  if (!code || *code < 100 || *code > 999 || (response.status.size() > 3 && response.status[3] != ' ')) {
    return std::unexpected(Malformed("malformed HTTP status code \"" + response.status.substr(0, 3) + "\""));
  }
  response.status_code = static_cast<int>(*code);
  PN_CHECK(ReadHeaderFields(reader, response.header, deadline));
  return response;
}

// in_body stays false while heads are read, so a failure there is not marked as a body failure.
// 101 counts as final so the caller sees the switch.
Status ReadResponse(Reader& reader, const std::string& method, Deadline deadline, ReadResult& result, bool* in_body) {
  *in_body = false;
  for (int interim = 0;; ++interim) {
    // Heads are read at interim 0 to 5, so at most five 1xx answers may precede the final one.
    if (interim > 5) return std::unexpected(Malformed("net/http: too many 1xx informational responses"));
    PN_TRY(result.response, ReadResponseHead(reader, deadline));
    int code = result.response.status_code;
    if (code < 100 || code >= 200 || code == 101) break;
  }
  return ReadResponseRest(reader, method, deadline, result, in_body);
}

// HTTP/1.1 keeps the connection unless Connection lists "close"; other versions keep it only when
// "keep-alive" is listed.
Status ReadResponseRest(Reader& reader, const std::string& method, Deadline deadline, ReadResult& result,
                        bool* in_body) {
  Response& response = result.response;
  bool http11 = response.proto == "HTTP/1.1";
  auto connection = response.header.Get("Connection").value_or("");
  result.keep_alive = http11 ? !ContainsToken(connection, "close") : ContainsToken(connection, "keep-alive");
  *in_body = true;
  int code = response.status_code;
  // HEAD, 204, 304 and every 1xx, including 101, carry no body.
  if (method == "HEAD" || code == 204 || code == 304 || (code >= 100 && code < 200)) return {};
  auto encoding = response.header.Get("Transfer-Encoding");
  // Chunked framing takes precedence over any Content-Length.
  if (encoding && ContainsToken(*encoding, "chunked")) {
    PN_CHECK(ReadChunked(reader, response.body, deadline));
    // The body is handed over decoded: no framing header describes it now.
    response.header.Del("Transfer-Encoding");
    response.header.Del("Content-Length");
    return {};
  }
  if (auto length = response.header.Get("Content-Length")) {
    auto n = ParseSize(*length, 10);
    if (!n) return std::unexpected(Malformed("bad Content-Length \"" + *length + "\""));
    if (*n > kMaxBodyBytes) return std::unexpected(Malformed("http: response body too large"));
    // Room for the whole body at once: a large answer (a bulk batch's) is
    // not grown by doubling, which would hold up to twice its size.
    response.body.reserve(response.body.size() + *n);
    return reader.ReadExactly(*n, response.body, deadline);
  }
  // Without framing, the body ends only at the close, so the connection cannot be reused.
  result.keep_alive = false;
  return reader.ReadToEnd(response.body, kMaxBodyBytes, deadline);
}

}  // namespace pn::net

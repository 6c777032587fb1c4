/*
 * Assembles an HTTP request from a method, a service URL with path pieces, query values, headers
 * and a body. ConstructHTTPURL splits the target into literal path text and parameter pieces, and
 * the Add and SetBody methods fill the maps and the body. Build then renders a form body if any
 * fields were added and escapes each path piece by its kind. It also merges the query, copies the
 * headers and reads a stream body into the request. ConstructHTTPURL must succeed before Build, or
 * Build fails.
 */
#include "core/request_builder.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "core/validate.h"

namespace pn::core {
namespace {

bool KeptInPath(unsigned char c) {
  if (std::isalnum(c)) return true;
  // strchr also matches the terminating NUL, so the explicit check keeps byte 0 from counting as
  // kept.
  return std::strchr("-_.~$&+,/:;=@", c) != nullptr && c != '\0';
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // Writes the high nibble then the low one, in upper case: a space (0x20) becomes %20.
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// A path parameter is one segment of data: "/" is escaped too, and a
// parameter made only of dots is escaped so it cannot climb the path.
void AppendParameter(std::string& out, std::string_view text) {
  // Only "." and ".." count as dots-only; "..." keeps its dots. For example, ".." becomes "%2E%2E"
  // and "a/b" becomes "a%2Fb".
  const bool dots_only = !text.empty() && text.find_first_not_of('.') == std::string_view::npos && text.size() <= 2;
  for (unsigned char c : text) {
    if (c == '/' || (dots_only && c == '.') || !KeptInPath(c))
      AppendEscaped(out, c);
    else
      out += static_cast<char>(c);
  }
}

void AppendPath(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (KeptInPath(c))
      out += static_cast<char>(c);
    else
      AppendEscaped(out, c);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> PathUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters after the percent sign: "%4" at the end fails, while
    // "%41" gives "A".
    const bool complete = i + 2 < text.size();
    const int hi = complete ? HexValue(text[i + 1]) : -1;
    const int lo = complete ? HexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return Fail("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7f || std::strchr("\"(),/:;<=>?@[\\]{}", c) != nullptr) return false;
  return true;
}

std::string CompactJSON(const json::Value& value) {
  // The trailing line feed matches what typed records get from the SetBodyContentJSON template.
  std::string out = json::Write(value, {.indent = "", .escape_html = true, .sort_keys = false});
  out += '\n';
  return out;
}

Result<std::string> ReadAll(std::istream& in) {
  std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only badbit is checked; reaching the end of input is not an error.
  if (in.bad()) return Fail("error reading the request body");
  return out;
}

std::string RandomBoundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  // Each of the 60 characters takes the low four bits of one random_device draw.
  for (int i = 0; i < 60; ++i) out += kHex[device() & 15];
  return out;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The bytes of one multipart part; first match wins.
Result<std::string> PartContent(const FormData& data) {
  if (const auto* file = std::get_if<FormFile>(&data.contents)) return ReadAll(*file->stream);
  if (const auto* stream = std::get_if<Stream>(&data.contents)) {
    if (*stream == nullptr) return Fail("Error: unable to determine the type of 'content' provided");
    return ReadAll(**stream);
  }
  if (IsJSONMimeType(data.contentType) || IsJSONPatchMimeType(data.contentType)) {
    // Text under a JSON content type is written as a JSON string, quotes and escapes included, and
    // is not parsed.
    if (const auto* text = std::get_if<std::string>(&data.contents)) return CompactJSON(json::Value(*text));
    return CompactJSON(std::get<json::Value>(data.contents));
  }
  if (const auto* text = std::get_if<std::string>(&data.contents)) return *text;
  // Reached by a json::Value under a non-JSON content type.
  return Fail("Error: unable to determine the type of 'content' provided");
}

}  // namespace

Result<FormFile> FormFile::Open(const std::string& path) {
  auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
  // errno from the failed open supplies the reason text.
  if (!stream->is_open()) return Fail("cannot open " + path + ": " + std::strerror(errno));
  return FormFile{.path = path, .stream = std::move(stream)};
}

Status RequestBuilder::ConstructHTTPURL(std::string_view serviceURL, const std::vector<std::string>& pathSegments,
                                        const std::vector<std::string>& pathParameters) {
  if (serviceURL.empty()) return Fail("The service URL is required.");
  auto parsed = net::ParseUrl(serviceURL);
  if (!parsed) return Fail("There was an error parsing the service URL: " + parsed.error().message());
  // The base path is stored unescaped and re-escaped by AppendPath in Build; a malformed escape in
  // it fails here.
  auto base_path = PathUnescape(parsed->path);
  if (!base_path) return Fail("There was an error parsing the service URL: " + base_path.error().message());
  Target target{.url = std::move(*parsed), .path = {{std::move(*base_path), false}}};
  // Example: a service URL ending in /api, segments {"v1/items", ""} and parameters {"a/b", "c"}
  // give /api/v1/items/a%2Fb/c. An empty segment adds nothing, but its parameter still follows.
  // Parameters beyond the segment count are dropped.
  for (std::size_t i = 0; i < pathSegments.size(); ++i) {
    if (!pathSegments[i].empty()) target.path.push_back({"/" + pathSegments[i], false});
    if (i < pathParameters.size()) {
      target.path.push_back({"/", false});
      target.path.push_back({pathParameters[i], true});
    }
  }
  url_ = std::move(target);
  return {};
}

RequestBuilder& RequestBuilder::AddQuery(std::string name, std::string value) {
  // Repeated names collect their values in order, whereas AddHeader replaces them.
  Query[std::move(name)].push_back(std::move(value));
  return *this;
}

RequestBuilder& RequestBuilder::AddHeader(std::string name, std::string value) {
  Header[std::move(name)] = {std::move(value)};
  return *this;
}

RequestBuilder& RequestBuilder::AddFormData(std::string fieldName, std::string fileName, std::string contentType,
                                            FormContents contents) {
  if (fileName.empty())
    if (const auto* file = std::get_if<FormFile>(&contents)) fileName = BaseName(file->path);
  Form[std::move(fieldName)].push_back(FormData{
      .fileName = std::move(fileName), .contentType = std::move(contentType), .contents = std::move(contents)});
  return *this;
}

Status RequestBuilder::SetBodyContentJSON(const json::Value& content) {
  body_ = CompactJSON(content);
  return {};
}

Status RequestBuilder::SetBodyContentString(std::string text) {
  body_ = std::move(text);
  return {};
}

Status RequestBuilder::SetBodyContentStream(Stream stream) {
  body_ = std::move(stream);
  return {};
}

Status RequestBuilder::SetBodyContent(const json::Value* jsonContent, const json::Value* jsonPatchContent,
                                      const BodyContent& nonJSONContent) {
  if (jsonContent != nullptr) return SetBodyContentJSON(*jsonContent);
  if (jsonPatchContent != nullptr) return SetBodyContentJSON(*jsonPatchContent);
  if (const auto* text = std::get_if<std::string>(&nonJSONContent)) return SetBodyContentString(*text);
  // A null stream is passed over, so it reaches the failure below just like an empty variant.
  if (const auto* stream = std::get_if<Stream>(&nonJSONContent); stream != nullptr && *stream != nullptr)
    return SetBodyContentStream(*stream);
  return Fail("Invalid type for non-JSON body content: <nil>");
}

Status RequestBuilder::BuildForm() {
  auto content_type = Header.find("Content-Type");
  // Only the first Content-Type value, matched exactly, selects URL encoding; any other value, or
  // none, gives multipart.
  if (content_type != Header.end() && !content_type->second.empty() &&
      content_type->second.front() == "application/x-www-form-urlencoded") {
    net::Values values;
    for (const auto& [name, entries] : Form) {
      for (const FormData& data : entries) {
        const auto* text = std::get_if<std::string>(&data.contents);
        // Streams, files and JSON values cannot be URL-encoded, so any one of them fails the whole
        // build.
        if (text == nullptr)
          return Fail("the form field '" + name + "' is not text; a URL-encoded form takes text only");
        values[name].push_back(*text);
      }
    }
    body_ = net::EncodeValues(values);
    return {};
  }
  return WriteMultipart();
}

Status RequestBuilder::WriteMultipart() {
  const std::string boundary = RandomBoundary();
  std::string body;
  for (const auto& [name, entries] : Form) {
    for (const FormData& data : entries) {
      // Each delimiter after the first starts with CRLF, which ends the previous part's content.
      body += body.empty() ? "--" : "\r\n--";
      body += boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
      if (!data.fileName.empty()) body += "; filename=\"" + data.fileName + "\"";
      body += "\r\n";
      if (!data.contentType.empty()) body += "Content-Type: " + data.contentType + "\r\n";
      body += "\r\n";
      PN_TRY(std::string content, PartContent(data));
      body += content;
    }
  }
  // The closing delimiter adds two dashes after the boundary.
  body += (body.empty() ? "--" : "\r\n--") + boundary + "--\r\n";
  body_ = std::move(body);
  // Set after the body so the header carries the same random boundary; any earlier Content-Type is
  // replaced.
  AddHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
  return {};
}

Result<net::Request> RequestBuilder::Build() {
  // The form goes first because it may set Content-Type and the body before both are copied into
  // the request. It also replaces any body set earlier.
  if (!Form.empty()) PN_CHECK(BuildForm());
  if (!IsToken(Method)) return Fail("invalid method \"" + Method + "\"");
  if (!url_) return Fail("The service URL is required.");

  net::Url url = url_->url;
  url.path.clear();
  for (const PathPiece& piece : url_->path) {
    if (piece.parameter)
      AppendParameter(url.path, piece.text);
    else
      AppendPath(url.path, piece.text);
  }
  if (!Query.empty()) {
    // Added values are appended to those already in the service URL's query, which is then
    // re-encoded.
    auto values = net::ParseQuery(url.raw_query);
    if (!values) return Fail("There was an error parsing the service URL: " + values.error().message());
    for (const auto& [name, list] : Query) {
      auto& target = (*values)[name];
      target.insert(target.end(), list.begin(), list.end());
    }
    url.raw_query = net::EncodeValues(*values);
  }
  url.fragment.clear();

  net::Request request;
  request.method = Method;
  request.url = url.String();
  for (const auto& [name, values] : Header)
    for (const std::string& value : values) request.header.Add(name, value);
  if (const auto* text = std::get_if<std::string>(&body_)) {
    request.body = *text;
  } else if (const auto* stream = std::get_if<Stream>(&body_)) {
    // A stream body is read to its end here, and the request holds the resulting text.
    PN_TRY(request.body, ReadAll(**stream));
  }
  return request;
}

}  // namespace pn::core

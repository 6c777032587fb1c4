/*
 * Implements the chainable Request: each setter records into a member map and returns *this, and
 * Build turns the accumulated state into a net::Request. Build first merges query parameters into
 * the URL, then chooses one body. Any file makes the body multipart, with form fields added as
 * extra parts. Without files, form fields give a URL-encoded body. Otherwise the BodyValue is
 * used. Headers given through Add and Set are added after the body step, which may already have
 * set Content-Type.
 */
#include "rest/request.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "base/json/write.h"
#include "net/url.h"

namespace pn::rest {
namespace {

// Produces 60 lowercase hex characters from 30 random bytes, splitting each byte into its high and
// low nibble; for example, 0xa7 gives "a7".
std::string RandomBoundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string out;
  for (int i = 0; i < 30; ++i) {
    // Only the low 8 bits of each random_device draw are used.
    unsigned byte = random() & 0xff;
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

Result<std::string> ReadAll(std::istream& in) {
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only bad() counts as failure; reaching end of stream is the normal way the copy stops.
  if (in.bad()) return Fail("read error");
  return data;
}

// Closes a file stream once its content has been copied (or failed to).
void CloseIfFile(std::istream* in) {
  // Streams that are not std::ifstream are left open.
  if (auto* file = dynamic_cast<std::ifstream*>(in)) file->close();
}

net::Values ToValues(const Multimap& map) { return net::Values(map.begin(), map.end()); }

}  // namespace

std::string EscapeQuotes(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

Request& Request::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

Request& Request::Add(const std::string& key, std::string value) {
  // Keys go through CanonicalHeaderKey, so "content-type" and "Content-Type" land in the same
  // entry.
  header_[net::CanonicalHeaderKey(key)].push_back(std::move(value));
  return *this;
}

Request& Request::Set(const std::string& key, std::string value) {
  header_[net::CanonicalHeaderKey(key)] = {std::move(value)};
  return *this;
}

Request& Request::Query(const std::string& key, std::string value) {
  query_params_[key].push_back(std::move(value));
  return *this;
}

Request& Request::Field(const std::string& key, std::string value) {
  form_params_[key].push_back(std::move(value));
  return *this;
}

Request& Request::File(const std::string& name, rest::File file) {
  files_[name].push_back(std::move(file));
  return *this;
}

Request& Request::Body(BodyValue body) {
  body_ = std::move(body);
  return *this;
}

Result<std::string> Request::BuildUrl() const {
  // With no added query parameters the URL is returned as given, without being parsed; an empty
  // URL is returned empty.
  if (raw_url_.empty() || query_params_.empty()) return raw_url_;
  PN_TRY(net::Url url, net::ParseUrl(raw_url_));
  PN_TRY(net::Values values, net::ParseQuery(url.raw_query));
  for (const auto& [key, list] : query_params_) {
    // Parameters already in the URL are kept, and added values are appended after them under the
    // same key.
    auto& target = values[key];
    target.insert(target.end(), list.begin(), list.end());
  }
  url.raw_query = net::EncodeValues(values);
  return url.String() + (url.fragment.empty() ? "" : "#" + url.fragment);
}

Status Request::BuildBody(net::Request& out) const {
  if (!files_.empty()) {
    std::string boundary = RandomBoundary();
    std::string body;
    // The first part opens with "--boundary\r\n". Each later part is preceded by CRLF, which also
    // ends the previous part's content.
    auto open_part = [&] { body += body.empty() ? "--" + boundary + "\r\n" : "\r\n--" + boundary + "\r\n"; };
    Status status;
    for (const auto& [field, list] : files_) {
      for (const auto& file : list) {
        open_part();
        body += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"; filename=\"" +
                EscapeQuotes(file.Name) + "\"\r\n";
        body +=
            "Content-Type: " + (file.Type.empty() ? std::string("application/octet-stream") : file.Type) + "\r\n\r\n";
        // A file without a Content stream still gets its part headers, followed by empty content.
        if (!file.Content) continue;
        auto content = ReadAll(*file.Content);
        CloseIfFile(file.Content.get());
        // Only the first read failure is kept. Later files are still read and closed, so every
        // file stream is closed before the error is returned.
        if (!content && status)
          status = Fail("multipart: cannot read file \"" + file.Name + "\": " + content.error().message());
        if (content) body += *content;
      }
    }
    // When a file fails, no form-field parts are written and out is left untouched.
    PN_CHECK(status);
    for (const auto& [field, list] : form_params_) {
      for (const auto& value : list) {
        open_part();
        body += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"\r\n\r\n" + value;
      }
    }
    body += (body.empty() ? "--" : "\r\n--") + boundary + "--\r\n";
    // Setting Content-Type here, with its boundary, keeps Client::Do from replacing it with its
    // JSON default.
    out.header.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
    out.body = std::move(body);
    return {};
  }
  // Form fields without files give a URL-encoded body, and body_ is then ignored.
  if (!form_params_.empty()) {
    out.header.Set("Content-Type", "application/x-www-form-urlencoded");
    out.body = net::EncodeValues(ToValues(form_params_));
    return {};
  }
  if (const auto* text = std::get_if<std::string>(&body_)) {
    out.body = *text;
  } else if (const auto* stream = std::get_if<std::shared_ptr<std::istream>>(&body_)) {
    // A null stream pointer means no body, the same as monostate.
    if (*stream) {
      PN_TRY(out.body, ReadAll(**stream));
    }
  } else if (const auto* value = std::get_if<json::Value>(&body_)) {
    out.body = json::Write(*value);
  }
  return {};
}

Request& Request::Repeatable() {
  repeatable_ = true;
  return *this;
}

Request& Request::CarriesCredentials() {
  carries_credentials_ = true;
  return *this;
}

Result<net::Request> Request::Build() const {
  net::Request out;
  out.repeatable = repeatable_;
  out.carries_credentials = carries_credentials_;
  PN_TRY(out.url, BuildUrl());
  PN_CHECK(BuildBody(out));
  // An empty method, for example one cleared through Method(""), falls back to GET.
  out.method = method_.empty() ? "GET" : method_;
  // The URL is parsed again only so that a malformed URL fails here; BuildUrl skips parsing when
  // there are no query parameters.
  PN_TRY(net::Url parsed, net::ParseUrl(out.url));
  (void)parsed;
  for (const auto& [name, values] : header_) {
    for (const auto& value : values) out.header.Add(name, value);
  }
  return out;
}

Request GetRequest(std::string url) { return Request("GET", std::move(url)); }
Request PostRequest(std::string url) { return Request("POST", std::move(url)); }
Request PutRequest(std::string url) { return Request("PUT", std::move(url)); }

}  // namespace pn::rest

#pragma once
// RequestBuilder assembles one HTTP request of a service operation or a
// token request: method, URL from the service URL plus path segments and
// path parameters, query, headers, and a JSON, text, stream or form body.
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "base/json/write.h"
#include "net/http.h"
#include "net/url.h"

namespace pn::core {

using Stream = std::shared_ptr<std::istream>;

// A file opened for a form part; its base name serves as the part's file
// name when none is given.
struct FormFile {
  std::string path;
  Stream stream;
  static Result<FormFile> Open(const std::string& path);
};

// Contents of one form part: text, a stream, an open file, or a JSON value
// (written as JSON when the part's content type is a JSON type).
using FormContents = std::variant<std::string, Stream, FormFile, json::Value>;

struct FormData {
  std::string fileName;
  std::string contentType;
  FormContents contents;
};

// A non-JSON body: nothing, text or a stream.
using BodyContent = std::variant<std::monostate, std::string, Stream>;

class RequestBuilder;
RequestBuilder NewRequestBuilder(std::string method);

class RequestBuilder {
 public:
  std::string Method;
  // Header names are kept exactly as given and go onto the wire unchanged.
  std::map<std::string, std::vector<std::string>> Header;
  net::Values Query;
  std::map<std::string, std::vector<FormData>> Form;

  explicit RequestBuilder(std::string method) : Method(std::move(method)) {}

  // Service URL plus, for each index i, segment i (when not empty) and then
  // path parameter i (when given). A parameter is data: "/", "?" and "#"
  // inside it are percent-encoded, so it can never add path levels.
  Status ConstructHTTPURL(std::string_view serviceURL, const std::vector<std::string>& pathSegments,
                          const std::vector<std::string>& pathParameters = {});

  RequestBuilder& AddQuery(std::string name, std::string value);
  // The header's values become exactly `value`.
  RequestBuilder& AddHeader(std::string name, std::string value);
  RequestBuilder& AddFormData(std::string fieldName, std::string fileName, std::string contentType,
                              FormContents contents);

  // Compact JSON with "<", ">", "&" escaped, then a line feed.
  Status SetBodyContentJSON(const json::Value& content);
  // Any record with a WriteJSON(std::string&, const T&) found by lookup.
  template <class T>
  requires(!std::is_convertible_v<const T&, const json::Value&>) && requires(std::string& out, const T& value) {
    WriteJSON(out, value);
  }
  Status SetBodyContentJSON(const T& content) {
    std::string text;
    WriteJSON(text, content);
    text += '\n';
    body_ = std::move(text);
    return {};
  }
  Status SetBodyContentString(std::string text);
  Status SetBodyContentStream(Stream stream);
  // First match wins: JSON content, JSON patch content, then text or stream.
  Status SetBodyContent(const json::Value* jsonContent, const json::Value* jsonPatchContent,
                        const BodyContent& nonJSONContent);

  Result<net::Request> Build();

 private:
  struct PathPiece {
    std::string text;
    bool parameter;
  };
  struct Target {
    net::Url url;  // path and query replaced when building
    std::vector<PathPiece> path;
  };

  Status BuildForm();
  Status WriteMultipart();

  std::optional<Target> url_;
  std::variant<std::monostate, std::string, Stream> body_;
};

inline RequestBuilder NewRequestBuilder(std::string method) { return RequestBuilder(std::move(method)); }

}  // namespace pn::core

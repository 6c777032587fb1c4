#include "commands/pushservicev1/json_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "push/direct_reader.h"

namespace pn::commands::pushservicev1 {
namespace {

// Larger inputs are refused before they are read into memory.
constexpr off_t kMaxInputBytes = 256L * 1024 * 1024;

Result<std::string> ReadWholeFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Fail("open " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fail("read " + path + ": is a directory");
  if (st.st_size > kMaxInputBytes) return Fail("read " + path + ": file too large");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("open " + path + ": " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail("read " + path + ": " + std::strerror(errno));
  return text.str();
}

}  // namespace

Result<std::string> ReadJSONInput(output::Utilities& utils, const std::string& value) {
  if (utils.ReadAsFile(value)) return ReadWholeFile(value.substr(1));
  return value;
}

template <class Record>
Result<std::optional<Record>> DecodeInput(output::Utilities& utils, const std::string& value) {
  PN_TRY(std::string text, ReadJSONInput(utils, value));
  return ::pn::pushservicev1::DecodeModel<Record>(text);
}

template <class Record>
Result<std::optional<std::vector<Record>>> DecodeInputList(output::Utilities& utils, const std::string& value) {
  PN_TRY(std::string text, ReadJSONInput(utils, value));
  return ::pn::pushservicev1::DecodeModelList<Record>(text);
}

template Result<std::optional<::pn::pushservicev1::Message>> DecodeInput(output::Utilities&, const std::string&);
template Result<std::optional<::pn::pushservicev1::Settings>> DecodeInput(output::Utilities&, const std::string&);
template Result<std::optional<::pn::pushservicev1::Target>> DecodeInput(output::Utilities&, const std::string&);
template Result<std::optional<std::vector<::pn::pushservicev1::SendMessageBody>>> DecodeInputList(output::Utilities&,
                                                                                                  const std::string&);

}  // namespace pn::commands::pushservicev1

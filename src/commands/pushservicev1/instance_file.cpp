#include "commands/pushservicev1/instance_file.h"

#include <iostream>

#include "base/control_escape.h"
#include "commands/pushservicev1/results.h"
#include "kvstore/store.h"

namespace pn::commands::pushservicev1 {

Result<std::string> LoadFromInstanceFile(const std::string& key) {
  kvstore::Store store;
  store.SetConfigName("config");
  store.AddConfigPath(".");
  if (auto read = store.ReadInConfig(); !read) {
    // A notice, not a document: standard error when one is asked for.
    (output::IsDocumentFormat(OutputFormat) ? std::cerr : std::cout)
        << "Config not found... " << EscapeControls(read.error().message()) << "\n";
    return std::string();
  }
  return store.GetString(key);
}

LoadFromConfigFunc LoadFromConfig = LoadFromInstanceFile;

}  // namespace pn::commands::pushservicev1

/*
 * Reads one key from the "config" file in the working directory. When the file cannot be read, it
 * prints the error and returns empty text.
 */
#include <iostream>

#include "commands/pushservicev1/service.h"
#include "kvstore/store.h"

namespace pn::commands::pushservicev1 {

std::string LoadFromInstanceFile(const std::string& key) {
  kvstore::Store store;
  store.SetConfigName("config");
  store.AddConfigPath(".");
  if (auto read = store.ReadInConfig(); !read) {
    std::cout << "Config not found... " << read.error().message() << "\n";
    return "";
  }
  return store.GetString(key);
}

LoadFromConfigFunc LoadFromConfig = LoadFromInstanceFile;

}  // namespace pn::commands::pushservicev1

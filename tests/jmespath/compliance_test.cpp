// Runs every case of the public JMESPath compliance suite, read at run time
// from the shared test data next to the repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "jmespath/jmespath.h"

namespace pn::jmespath {
namespace {

namespace fs = std::filesystem;

// Takes the suite folder one level above PN_SOURCE_DIR, under shared/testdata. The fixed absolute
// path is used only when that variable is unset or that folder does not exist. The fixed path is
// not checked here; the caller's is_directory check and assertion report it.
fs::path SuiteDir() {
  if (const char* source = std::getenv("PN_SOURCE_DIR")) {
    fs::path dir = fs::path(source) / ".." / "shared" / "testdata" / "jmespath-compliance";
    if (fs::is_directory(dir)) return dir;
  }
  return "/work/shared/testdata/jmespath-compliance";
}

// Expected and actual results agree: numbers by value, objects in any member order.
bool SameValue(const json::Value& a, const json::Value& b) {
  // Kinds must match first, so a number never equals a string with the same text, and each branch
  // below can rely on b having a's kind.
  if (a.kind() != b.kind()) return false;
  // Numbers compare by their double value, so an expected 1.5 matches a result written as 1.50.
  if (a.is_number()) return a.to_double() == b.to_double();
  if (a.is_array()) {
    // Arrays must match element by element in order. The size check comes first because std::equal
    // with three iterators reads b only as far as a's length.
    return a.items().size() == b.items().size() &&
           std::equal(a.items().begin(), a.items().end(), b.items().begin(), SameValue);
  }
  if (a.is_object()) {
    // Equal member counts, plus every member of a found in b with a matching value, means both
    // objects hold the same keys. Lookup goes through find, so member order never matters.
    if (a.members().size() != b.members().size()) return false;
    return std::ranges::all_of(a.members(), [&](const json::Member& m) {
      const json::Value* other = b.find(m.key);
      return other && SameValue(m.value, *other);
    });
  }
  // Strings, booleans and null fall back to the value's own equality.
  return a == b;
}

// Counts cases across all files so that one summary line covers the whole suite. Failures
// themselves are reported through ADD_FAILURE.
struct Tally {
  int passed = 0;
  int total = 0;
};

// Runs one case; returns an explanation of the failure, or "" when it passes.
std::string RunCase(const json::Value& given, const json::Value& c) {
  // Cases with a "bench" member are only checked to compile and, unless the bench kind is "parse",
  // to search without error; their results are never compared.
  std::string expression = c.find("expression")->text();
  if (const json::Value* bench = c.find("bench")) {
    auto compiled = Compile(expression);
    if (!compiled) return "compile failed: " + compiled.error().message();
    // A "parse" benchmark passes as soon as compilation succeeds.
    if (bench->text() == "parse") return "";
    auto result = compiled->Search(given);
    return result ? "" : "search failed: " + result.error().message();
  }
  // Other cases use the one-step Search, so a compile error shows up here as the search's error.
  auto result = Search(expression, given);
  // An "error" case passes only when the search fails with a QueryError whose kind name equals the
  // expected text. An error without QueryError detail counts as a failure.
  if (const json::Value* kind = c.find("error")) {
    if (result) return "expected a " + kind->text() + " error, got " + json::Write(*result);
    const auto* detail = result.error().As<QueryError>();
    if (!detail) return "error without a kind: " + result.error().message();
    if (ErrorKindName(detail->kind) != kind->text()) {
      return "expected a " + kind->text() + " error, got " + std::string(ErrorKindName(detail->kind)) + ": " +
             result.error().message();
    }
    return "";
  }
  // Otherwise a result is expected, compared with SameValue so member order and number spelling do
  // not matter.
  if (!result) return "failed: " + result.error().message();
  const json::Value& expected = *c.find("result");
  if (!SameValue(*result, expected)) return "expected " + json::Write(expected) + ", got " + json::Write(*result);
  return "";
}

// Reads the whole file and parses it as an array of suites, each with one "given" document that
// all of its "cases" search.
void RunFile(const fs::path& file, Tally& tally) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto suites = json::Parse(text.str());
  // ASSERT in a void helper leaves only RunFile, so a broken file skips its own cases while later
  // files still run.
  ASSERT_TRUE(suites.has_value()) << file << ": " << suites.error().message();
  for (const json::Value& suite : suites->items()) {
    const json::Value& given = *suite.find("given");
    for (const json::Value& c : suite.find("cases")->items()) {
      // The total is counted before the case runs, so passed and total cover every case reached.
      ++tally.total;
      std::string failure = RunCase(given, c);
      if (failure.empty()) {
        ++tally.passed;
      } else {
        // ADD_FAILURE does not stop the loop, so every failing case of a file is listed, not just
        // the first.
        ADD_FAILURE() << file.filename().string() << ": " << c.find("expression")->text() << ": " << failure;
      }
    }
  }
}

TEST(Compliance, EveryCaseOfTheSuitePasses) {
  fs::path dir = SuiteDir();
  std::vector<fs::path> files;
  // A missing folder leaves the list empty, and the assertion below then names the folder, instead
  // of directory_iterator throwing.
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  ASSERT_FALSE(files.empty()) << "no compliance files in " << dir;
  // directory_iterator's order is unspecified; sorting fixes the order in which files run and
  // report.
  std::ranges::sort(files);
  Tally tally;
  for (const fs::path& file : files) RunFile(file, tally);
  // The summary prints even when cases fail; pass or fail comes from the ADD_FAILURE calls.
  std::cout << "JMESPath compliance: " << tally.passed << " of " << tally.total << " cases pass\n";
}

}  // namespace
}  // namespace pn::jmespath

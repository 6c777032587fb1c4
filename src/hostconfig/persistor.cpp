/*
 * Loads one record from its file and writes it back. Load makes sure the parent folder exists,
 * then reads the file and hands the bytes to the record's Unmarshal. If any of these steps fails,
 * and the failure is not access denied, Load ends in Save, which marshals the record and replaces
 * the file through ReplaceFile.
 */
#include "hostconfig/persistor.h"

#include <cerrno>
#include <iostream>

#include "base/control_escape.h"
#include "base/file.h"
#include "hostconfig/damaged_copy.h"
#include "hostconfig/paths.h"

namespace pn::hostconfig {

std::function<void(const std::string&)> WarnUser = [](const std::string& line) { std::cerr << line << std::endl; };

bool IsPermissionError(const Error& err) {
  const auto* fe = err.As<FileError>();
  return fe != nullptr && (fe->code == EACCES || fe->code == EPERM);
}

bool DiskPersistor::Exists() { return FileExists(file_path_); }

Status DiskPersistor::Load(DataInterface& data) {
  Status outcome = MakeDirs(ParentDir(file_path_));
  bool damaged = false;
  std::string bytes;
  if (outcome) {
    auto read = ReadFile(file_path_);
    if (read) {
      bytes = std::move(*read);
      outcome = data.Unmarshal(bytes);
      // Only non-empty content counts as damaged. Empty content that fails to decode gets no copy
      // and is simply rewritten.
      damaged = !outcome && !bytes.empty();
    } else {
      outcome = std::unexpected(read.error());
    }
  }
  if (outcome) return {};
  // Access denied returns before any copy or write, so a file the user cannot read is never
  // replaced.
  if (IsPermissionError(outcome.error())) return outcome;
  if (damaged) {
    auto copy = KeepDamagedCopy(file_path_, bytes);
    if (!copy)
      return Fail(file_path_ + " cannot be decoded (" + outcome.error().message() +
                  ") and no copy of it can be kept: " + copy.error().message());
    // Printed before the session's locale is known, like "configuration
    // error: ", so in English.
    WarnUser(EscapeControls("Warning: the configuration file '" + file_path_ + "' could not be read (" +
                            outcome.error().message() + "); it was kept as '" + *copy + "'."));
  }
  // Reached for a missing file, any other read failure, or a decode failure. The record is written
  // as Unmarshal left it.
  return Save(data);
}

Status DiskPersistor::Save(const DataInterface& data) {
  PN_TRY(std::string bytes, data.Marshal());
  return ReplaceFile(file_path_, bytes, {.follow_link = true, .existing_must_be_writable = true});
}

}  // namespace pn::hostconfig

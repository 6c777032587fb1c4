/*
 * Each entry is appended as one JSON line to the file at path_, when a path is set, and also kept
 * in a bounded in-memory queue. Both steps run under mutex_, so lines reach the file in queue
 * order; Snapshot copies the queue out as a JSON array.
 */
#include <fcntl.h>
#include <unistd.h>

#include "base/json/write.h"
#include "platform.h"

namespace pn::sandbox {

namespace {
constexpr std::size_t kKept = 10000;
}

void RequestLog::Append(json::Value entry) {
  std::string line = json::Write(entry) + "\n";
  std::lock_guard lock(mutex_);
  if (!path_.empty()) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      std::size_t done = 0;
      while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
  }
  // Once the queue is full, the oldest entry is dropped first, so at most 10000 stay in memory;
  // the file is not trimmed.
  if (entries_.size() == kKept) entries_.pop_front();
  entries_.push_back(std::move(entry));
}

json::Value RequestLog::Snapshot() const {
  std::lock_guard lock(mutex_);
  return json::Value(json::Array(entries_.begin(), entries_.end()));
}

}  // namespace pn::sandbox

/*
 * Makes folders refuse writes for tests, by mode bits or a read-only bind mount, or mounts a small
 * tmpfs; the destructors undo only what the constructors managed.
 */
#include "testing/mounts.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pn::testing {

ReadOnlyFolder::ReadOnlyFolder(std::string dir) : dir_(std::move(dir)) {
  if (geteuid() != 0) {
    ok_ = chmod(dir_.c_str(), 0500) == 0;
    return;
  }
  // Root ignores mode bits, so the folder is first bind-mounted onto itself; read-only applies
  // only on the remount that follows.
  if (mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
  mounted_ = true;
  ok_ = mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (mounted_)
    umount2(dir_.c_str(), MNT_DETACH);
  else if (ok_)
    chmod(dir_.c_str(), 0700);
}

SmallFileSystem::SmallFileSystem(std::string dir, std::size_t bytes) : dir_(std::move(dir)) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  ok_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  if (ok_) umount2(dir_.c_str(), MNT_DETACH);
}

}  // namespace pn::testing

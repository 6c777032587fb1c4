#include "base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace pn {

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// Smaller buffers gain too little for the system call.
constexpr std::size_t kWorthIt = 4 * kHugePage;
}  // namespace

void AdviseHugePages(const void* data, std::size_t size) {
  if (size < kWorthIt) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace pn

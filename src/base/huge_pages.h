#pragma once
// Large buffers filled at once (a bulk body read whole) can fault in 2 MiB
// pages instead of 4 KiB ones where the kernel offers transparent huge
// pages on request: hundreds of times fewer page faults, which are costly,
// above all on virtual machines.
#include <cstddef>

namespace pn {

// Asks for huge pages for the whole 2 MiB pages inside [data, data + size),
// best effort. Only worth it before the memory is first touched.
void AdviseHugePages(const void* data, std::size_t size);

}  // namespace pn

/*
 * Hashes a stream in 8-byte words carried across Update calls, so the value depends only on the
 * bytes and not on how they were split. EntrySeal instead hashes one entry with XXH3 seeded by its
 * index.
 */
#include "commands/pushservicev1/bulk/fingerprint.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace pn::commands::pushservicev1::bulk {

void Fingerprint::Update(std::string_view data) {
  length_ += data.size();
  while (carried_ > 0 && carried_ < 8 && !data.empty()) {
    carry_[carried_++] = static_cast<unsigned char>(data.front());
    data.remove_prefix(1);
  }
  if (carried_ == 8) {
    std::uint64_t word;
    std::memcpy(&word, carry_, 8);
    Mix(word);
    carried_ = 0;
  }
  while (data.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data.data(), 8);
    Mix(word);
    data.remove_prefix(8);
  }
  for (char c : data) carry_[carried_++] = static_cast<unsigned char>(c);
}

std::uint64_t Fingerprint::Value() const {
  Fingerprint last = *this;
  std::uint64_t word = 0;
  std::memcpy(&word, carry_, carried_);
  // The leftover count sits in the top byte and the length is mixed last, so "ab" and "ab\0"
  // differ even though their zero-padded tail words match.
  last.Mix(word ^ (static_cast<std::uint64_t>(carried_) << 56));
  last.Mix(length_);
  return last.h_;
}

std::uint64_t EntrySeal(std::uint64_t index, std::string_view text) {
  return XXH3_64bits_withSeed(text.data(), text.size(), index);
}

}  // namespace pn::commands::pushservicev1::bulk

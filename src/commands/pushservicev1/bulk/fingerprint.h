#pragma once
// A 64-bit hash of a byte stream fed in pieces of any size, fast enough to
// run over a campaign's whole body: it tells a journal's body from another.
// Not a defence against someone crafting a collision.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pn::commands::pushservicev1::bulk {

class Fingerprint {
 public:
  void Update(std::string_view data);
  std::uint64_t Value() const;

 private:
  void Mix(std::uint64_t word) {
    h_ ^= word;
    h_ *= 0x9E3779B97F4A7C15ULL;
    h_ ^= h_ >> 29;
  }
  std::uint64_t h_ = 0xCBF29CE484222325ULL;
  std::uint64_t length_ = 0;
  unsigned char carry_[8] = {};
  std::size_t carried_ = 0;
};

// One entry's share of the seal of its batch: the first pass seals each
// batch with the sum of its entries' shares, the second checks the seal
// of what it reads again instead of checking every entry a second time.
// A sum, so that batches joined into one keep their seal; the index binds
// each entry to its place.
std::uint64_t EntrySeal(std::uint64_t index, std::string_view text);

}  // namespace pn::commands::pushservicev1::bulk

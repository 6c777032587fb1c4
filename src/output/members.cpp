/*
 * The result points into `members`, so that object must outlive it.
 */
#include "output/members.h"

#include <algorithm>

namespace pn::output {

std::vector<const json::Member*> UniqueMembers(const json::Object& members) {
  std::vector<const json::Member*> sorted;
  sorted.reserve(members.size());
  for (const auto& m : members) sorted.push_back(&m);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const json::Member* a, const json::Member* b) { return a->key < b->key; });
  std::vector<const json::Member*> out;
  out.reserve(sorted.size());
  for (const json::Member* m : sorted) {
    // The sort is stable, so equal keys keep their input order and the later one replaces the
    // earlier. For example, keys b, a, b give a and then the second b.
    if (!out.empty() && out.back()->key == m->key)
      out.back() = m;
    else
      out.push_back(m);
  }
  return out;
}

}  // namespace pn::output

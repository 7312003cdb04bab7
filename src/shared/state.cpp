// The registry of private-state resets.
#include "shared/state.h"

#include <vector>

namespace quelt {
namespace {

struct Entry {
  const char* owner;
  Lifetime lifetime;
  void (*reset)();
};

// Function-local, so registrations from any translation unit find it constructed.
std::vector<Entry>& entries() {
  static std::vector<Entry> all;
  return all;
}

}  // namespace

StateReset::StateReset(const char* owner, Lifetime lifetime, void (*reset)()) {
  entries().push_back({owner, lifetime, reset});
}

void resetJobState() {
  for (const Entry& e : entries())
    if (e.lifetime == Lifetime::Job) e.reset();
}

void resetRunState() {
  for (const Entry& e : entries()) e.reset();
}

int registeredStateCount() { return static_cast<int>(entries().size()); }

}  // namespace quelt

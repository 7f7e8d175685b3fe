// The activity tallies the node log pass and the call parser fill and the reports read.
#include "analysis/tallies.h"

#include <cstddef>
#include <limits>

void CreateTallies(int node_count, Tallies* tallies) {
  if (node_count < 0) node_count = 0;
  tallies->nodes.assign(static_cast<size_t>(node_count) + 2, NodeTally());
  tallies->usage.assign(static_cast<size_t>(node_count) + 1, 0.0f);
}

template <typename T>
static void AddClamped(T* tally, int64_t amount) {
  // Keeps the sum itself from overflowing; no tally comes near these bounds.
  constexpr int64_t kBound = int64_t{1} << 40;
  if (amount > kBound) amount = kBound;
  if (amount < -kBound) amount = -kBound;
  const int64_t sum = static_cast<int64_t>(*tally) + amount;
  if (sum > std::numeric_limits<T>::max()) {
    *tally = std::numeric_limits<T>::max();
  } else if (sum < std::numeric_limits<T>::min()) {
    *tally = std::numeric_limits<T>::min();
  } else {
    *tally = static_cast<T>(sum);
  }
}

void AddSaturating(int16_t* tally, int64_t amount) { AddClamped(tally, amount); }
void AddSaturating(int32_t* tally, int64_t amount) { AddClamped(tally, amount); }

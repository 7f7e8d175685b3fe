// The activity tallies the node log pass and the call parser fill and the reports read.
#include "analysis/tallies.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/number_reader.h"

void CreateTallies(const Settings& settings, int node_count, Tallies* tallies) {
  if (node_count < 0) node_count = 0;
  tallies->nodes.assign(static_cast<size_t>(node_count) + 2, NodeTally());
  tallies->usage.assign(static_cast<size_t>(node_count) + 1, 0.0f);
  tallies->type15.assign(settings.type15.size(), DoorTally());
  tallies->type7.assign(settings.type7.size(), DoorTally());
  tallies->days = DayTallies();
  tallies->before_window = DayTallies();
  // The history and the JSON document's day rows need the counts by day.
  tallies->days.on = !settings.history_file.empty() || !settings.json_file.empty();
  if (tallies->days.on) tallies->days.read_whole.assign(static_cast<size_t>(node_count) + 1, 0);
}

namespace {

// Minutes as a percentage of the divisor's days: 0 when the divisor is 0 or the quotient is
// beyond a single's range.
float UsagePercent(int32_t minutes, float divisor) {
  const double day_minutes = divisor * 1440.0;
  if (day_minutes == 0) return 0;
  const double value = minutes / day_minutes * 100;
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0;
  return static_cast<float>(value);
}

// Grows a list the caller may have made shorter than the positions the writers read.
template <typename T>
void GrowTo(size_t size, std::vector<T>* list) {
  if (list->size() < size) list->resize(size);
}

}  // namespace

void FinishTallies(const Settings& settings, int node_count, Tallies* tallies) {
  if (node_count < 0) node_count = 0;
  GrowTo(static_cast<size_t>(node_count) + 2, &tallies->nodes);
  GrowTo(static_cast<size_t>(node_count) + 1, &tallies->usage);
  GrowTo(settings.type15.size(), &tallies->type15);
  GrowTo(settings.type7.size(), &tallies->type7);

  NodeTally total;
  for (int n = 1; n <= node_count; ++n) {
    const NodeTally& node = tallies->nodes[n];
    tallies->usage[n] = UsagePercent(node.minutes, settings.day_divisor);
    AddSaturating(&total.minutes, node.minutes);
    AddSaturating(&total.calls, node.calls);
    AddSaturating(&total.downloads, node.downloads);
    AddSaturating(&total.chat_requests, node.chat_requests);
    total.bytes += node.bytes;
  }
  tallies->nodes[node_count + 1] = total;

  // The problem list: a Type 15 errorlevel never hit or used no longer than it was hit;
  // a Type 7 exit used no longer than hit, or never hit.
  for (size_t i = 0; i < settings.type15.size(); ++i) {
    DoorTally& door = tallies->type15[i];
    const bool problem =
        ReadNumber(settings.type15[i].key) != 0 && (door.hits == 0 || door.hits >= door.minutes);
    door.printed = problem ? 1 : 0;
  }
  for (size_t i = 0; i < settings.type7.size(); ++i) {
    DoorTally& door = tallies->type7[i];
    const bool problem =
        door.hits >= door.minutes || (!settings.type7[i].key.empty() && door.hits == 0);
    door.printed = problem ? 1 : 0;
  }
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

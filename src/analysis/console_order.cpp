// What the console is told while workers read the logs in pieces: held back and told in
// the order reading the logs in turn tells it.
#include "analysis/console_order.h"

void ConsoleOrder::Warning(const HeldWarning& warning) {
  entries_.push_back({Entry::kWarning, 0, 0, warning, nullptr});
}

void ConsoleOrder::NodeStarted(int node, uint64_t log_bytes) {
  entries_.push_back({Entry::kNodeStarted, node, log_bytes, {}, nullptr});
}

// One entry stands for any number of lines in a row: the display draws what they come to.
void ConsoleOrder::LinesRead(int64_t lines) {
  if (!entries_.empty() && entries_.back().kind == Entry::kLineRead) {
    entries_.back().bytes += static_cast<uint64_t>(lines);
    return;
  }
  entries_.push_back({Entry::kLineRead, 0, static_cast<uint64_t>(lines), {}, nullptr});
}

void ConsoleOrder::PutInPlace(CopyPutInPlace* copy) {
  entries_.push_back({Entry::kPutInPlace, 0, 0, {}, copy});
}

void ConsoleOrder::Show(bool wait, PassProgress* progress, Warnings* warnings) {
  while (!entries_.empty()) {
    Entry& entry = entries_.front();
    switch (entry.kind) {
      case Entry::kWarning: warnings->Give(entry.warning); break;
      case Entry::kNodeStarted: progress->NodeStarted(entry.node, entry.bytes); break;
      case Entry::kLineRead: progress->LinesCommitted(static_cast<int64_t>(entry.bytes)); break;
      case Entry::kPutInPlace:
        if (!entry.copy->done) {
          if (!wait) return;
          entry.copy->writer->Drain();
        }
        for (const HeldWarning& held : entry.copy->warnings) warnings->Give(held);
        break;
    }
    entries_.pop_front();
  }
}

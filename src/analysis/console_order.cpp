// What the console is told while workers read the logs in pieces: held back and told in
// the order reading the logs in turn tells it.
#include "analysis/console_order.h"

void ConsoleOrder::Warning(const HeldWarning& warning) {
  entries_.push_back({Entry::kWarning, 0, 0, warning, nullptr});
}

void ConsoleOrder::NodeStarted(int node, uint64_t log_bytes) {
  entries_.push_back({Entry::kNodeStarted, node, log_bytes, {}, nullptr});
}

// Off a terminal the display draws only that a line was read: one entry stands for any
// number of lines in a row.
void ConsoleOrder::LineRead() {
  if (entries_.empty() || entries_.back().kind != Entry::kLineRead)
    entries_.push_back({Entry::kLineRead, 0, 0, {}, nullptr});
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
      case Entry::kLineRead: progress->PassLineRead(); break;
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

// The progress display of the console, drawn from what the node log pass reports.
#pragma once

#include <cstdint>

#include "analysis/pass_progress.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "run/progress.h"

struct PassDisplay : PassProgress {
  // `clock` paces the drawing of what a pass in pieces commits; null: drawn every time.
  PassDisplay(ProgressState* state, Console* console, Clock* clock = nullptr)
      : state_(state), console_(console), clock_(clock) {}
  // Whether it draws the lines committed (on a terminal, a display other than none), so
  // a pass in pieces has to count them.
  bool DrawsCommitted() const;
  void NodeStarted(int node, uint64_t log_bytes) override;
  void PassLineRead() override;
  void CallStarted() override;
  void CallLineRead(bool draw) override;
  void DownloadCounted() override;
  void LinesCommitted(int64_t lines) override;

 private:
  void PlaceCursorBelow();

  ProgressState* state_;
  Console* console_;
  Clock* clock_;
  bool drawn_committed_ = false;  // a draw of what was committed was made
  int64_t drawn_at_ms_ = 0;       // when, by the clock
};

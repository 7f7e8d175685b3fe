// The progress display of the console, drawn from what the node log pass reports.
#pragma once

#include <cstdint>

#include "analysis/pass_progress.h"
#include "platform/console.h"
#include "run/progress.h"

struct PassDisplay : PassProgress {
  PassDisplay(ProgressState* state, Console* console) : state_(state), console_(console) {}
  void NodeStarted(int node, uint64_t log_bytes) override;
  void PassLineRead() override;
  void CallStarted() override;
  void CallLineRead(bool draw) override;
  void DownloadCounted() override;

 private:
  ProgressState* state_;
  Console* console_;
};

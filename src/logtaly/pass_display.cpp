// The progress display of the console, drawn from what the node log pass reports.
#include "logtaly/pass_display.h"

void PassDisplay::NodeStarted(int node, uint64_t log_bytes) {
  state_->size_basis = (static_cast<float>(log_bytes) + 1.0f) / 53.0f;
  ShowNodeLine(*state_, node, console_);
  ForgetShownProgress(state_);
  state_->lines_read = 0;
}

void PassDisplay::PassLineRead() {
  state_->lines_read += 1;
  ShowProgress(state_, console_);
  // Placing the cursor again where it stands changes nothing: only after a draw.
  if (state_->drawn) {
    console_->MoveTo(state_->row + 1, 1);
    state_->drawn = false;
  }
}

void PassDisplay::CallStarted() { state_->spinner_step = 1.0f; }

void PassDisplay::CallLineRead(bool draw) {
  state_->lines_read += 1;
  if (draw) ShowProgress(state_, console_);
}

void PassDisplay::DownloadCounted() { ShowProgress(state_, console_); }

// The progress display of the console, drawn from what the node log pass reports.
#include "logtaly/pass_display.h"

namespace {

// A pass in pieces commits thousands of times a second; the display is drawn at most 20.
constexpr int64_t kCommittedDrawMs = 50;

}  // namespace

bool PassDisplay::DrawsCommitted() const {
  return state_->mode != ProgressMode::kNone && console_->IsTerminal();
}

void PassDisplay::NodeStarted(int node, uint64_t log_bytes) {
  state_->size_basis = (static_cast<float>(log_bytes) + 1.0f) / 53.0f;
  ShowNodeLine(*state_, node, console_);
  ForgetShownProgress(state_);
  state_->lines_read = 0;
  state_->bar_column = 0;
}

void PassDisplay::PassLineRead() {
  state_->lines_read += 1;
  ShowProgress(state_, console_);
  PlaceCursorBelow();
}

// Placing the cursor again where it stands changes nothing: only after a draw.
void PassDisplay::PlaceCursorBelow() {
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

void PassDisplay::LinesCommitted(int64_t lines) {
  if (!DrawsCommitted()) {
    // Off a terminal the display draws only that a line was read.
    PassLineRead();
    return;
  }
  state_->lines_read += static_cast<float>(lines);
  if (clock_) {
    const int64_t now = clock_->SteadyMilliseconds();
    if (drawn_committed_ && now - drawn_at_ms_ < kCommittedDrawMs) return;
    drawn_committed_ = true;
    drawn_at_ms_ = now;
  }
  ShowCommittedProgress(state_, console_);
  PlaceCursorBelow();
}

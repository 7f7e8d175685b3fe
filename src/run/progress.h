// The progress display beside the per-node line: baton, percent, bar or none.
#pragma once

#include "platform/console.h"
#include "run/settings.h"

// The values the node log pass, the call parser and the display hand to one another.
struct ProgressState {
  ProgressMode mode = ProgressMode::kNone;
  int row = 14;  // the per-node line's row: 14, or 15 with GAME_FILE_15
  float spinner_step = 1.0f;
  float size_basis = 0;  // (log bytes + 1) / 53
  float lines_read = 0;
  // What the display has drawn, so a redraw of the same is skipped. Valid while nothing
  // else draws on the console: ForgetShownProgress after anything else has.
  int baton_shown = 0;  // the baton character standing on the screen (1-4), 0: unknown
  float baton_low = 0, baton_high = 0;  // the steps [low, high) that give that character
  int skips_left = 0;                   // unchanged batons skipped before one is drawn anyway
  bool drawn = true;  // the display drew since the cursor was last placed below it
  // Drawing what a pass in pieces committed: the bar's last column filled, 0: the scale
  // is not drawn yet for the node.
  int bar_column = 0;
};

// The display's work when there is one.
void ShowProgressOf(ProgressState* state, Console* console);

// Draws the display for the lines read so far; may advance the spinner step. Called for
// every line read, so the usual cases (no display, an unchanged baton) are handled here.
inline void ShowProgress(ProgressState* state, Console* console) {
  if (state->mode == ProgressMode::kNone) return;
  const float step = state->spinner_step;
  if (state->mode == ProgressMode::kBaton && state->skips_left > 1 && step >= state->baton_low &&
      step < state->baton_high) {
    // Drawing the same character again would change nothing (see ShowProgressOf).
    --state->skips_left;
    state->spinner_step = step >= 4 ? 1.0f : step + 0.05f;
    return;
  }
  ShowProgressOf(state, console);
}
// Others have drawn on the console: the display's next draw is made in full.
inline void ForgetShownProgress(ProgressState* state) {
  state->baton_shown = 0;
  state->baton_low = state->baton_high = 0;
  state->drawn = true;
}
// Draws the display once for the lines a pass in pieces has committed, which may be many
// more than at the last draw: the baton turns to its next character, the percentage
// shows them, and the bar is filled up to them without a gap.
void ShowCommittedProgress(ProgressState* state, Console* console);
// "  ■ Processing node" + k as "##" + "'s log file." at the progress row, column 1.
void ShowNodeLine(const ProgressState& state, int node, Console* console);

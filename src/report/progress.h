// The progress display beside the per-node line: baton, percent, bar or none.
#pragma once

#include "platform/console.h"
#include "report/settings.h"

// The values the node log pass, the call parser and the display hand to one another.
struct ProgressState {
  ProgressMode mode = ProgressMode::kNone;
  int row = 14;              // the per-node line's row: 14, or 15 with GAME_FILE_15
  float spinner_step = 1.0f;
  float size_basis = 0;      // (log bytes + 1) / 53
  float lines_read = 0;
  // What the display has drawn, so a redraw of the same is skipped. Valid while nothing
  // else draws on the console: ForgetShownProgress after anything else has.
  int baton_shown = 0;       // the baton character standing on the screen (1-4), 0: unknown
  int skips_left = 0;        // unchanged batons skipped before one is drawn anyway
  bool drawn = true;         // the display drew since the cursor was last placed below it
};

// Draws the display for the lines read so far; may advance the spinner step.
inline void ShowProgress(ProgressState* state, Console* console);
// The display's work when there is one.
void ShowProgressOf(ProgressState* state, Console* console);
inline void ShowProgress(ProgressState* state, Console* console) {
  if (state->mode != ProgressMode::kNone) ShowProgressOf(state, console);
}
// Others have drawn on the console: the display's next draw is made in full.
inline void ForgetShownProgress(ProgressState* state) {
  state->baton_shown = 0;
  state->drawn = true;
}
// "  ■ Processing node" + k as "##" + "'s log file." at the progress row, column 1.
void ShowNodeLine(const ProgressState& state, int node, Console* console);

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
};

// Draws the display for the lines read so far; may advance the spinner step.
void ShowProgress(ProgressState* state, Console* console);
// "  ■ Processing node" + k as "##" + "'s log file." at the progress row, column 1.
void ShowNodeLine(const ProgressState& state, int node, Console* console);

// The progress display beside the per-node line: baton, percent, bar or none.
#include "run/progress.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/number_reader.h"
#include "common/text_format.h"

namespace {

const char* const kSpinner[4] = {"|", "/", "-", "\\"};
const char kScale[] = "[   10   20   30   40   50   60   70   80   90   100]";
const char kBlock[] = "\xDB";

// Unchanged batons skipped in a row at most: the console then gets a call, which lets it
// write out what it holds on time.
constexpr int kMostBatonSkips = 256;

// The baton character (1-4) for a spinner step: the step rounded half to even.
int BatonIndex(float step) {
  int index;
  if (step >= 0 && step < 8) {
    // What RoundHalfEven gives, in whole numbers: the step stays between 1 and 4.05.
    const int below = static_cast<int>(step);
    const float fraction = step - static_cast<float>(below);
    index = fraction < 0.5f ? below : fraction > 0.5f ? below + 1 : below + (below & 1);
  } else {
    index = static_cast<int>(RoundHalfEven(step));
  }
  if (index < 1) index = 1;
  if (index > 4) index = 4;
  return index;
}

void ShowBaton(int index, ProgressState* state, Console* console) {
  console->MoveTo(state->row, 35);
  console->PrintUnfitted(kSpinner[index - 1]);
  console->EndLine();
  state->baton_shown = index;
  // The steps that round to the same character (a tie goes to the even one, and the
  // ends are clamped): 1 below 1.5, 2 from 1.5 to 2.5, 3 between, 4 from 3.5.
  const float kInfinity = std::numeric_limits<float>::infinity();
  static const float kLow[4] = {-kInfinity, 1.5f, std::nextafter(2.5f, kInfinity), 3.5f};
  static const float kHigh[4] = {1.5f, std::nextafter(2.5f, kInfinity), 3.5f, kInfinity};
  state->baton_low = kLow[index - 1];
  state->baton_high = kHigh[index - 1];
  state->skips_left = kMostBatonSkips;
  state->drawn = true;
}

void ShowPercent(float p, const ProgressState& state, Console* console) {
  console->MoveTo(state.row, 35);
  if (p < 94) {
    console->PrintUnfitted(PictureNumber("###", p));
  } else {
    console->PrintUnfitted("100");
  }
  console->PrintUnfitted("%");
  console->EndLine();
}

void ShowBar(float p, const ProgressState& state, Console* console) {
  int row = state.row + 1;
  if (state.lines_read < 10) {
    console->MoveTo(row, 5);
    console->PrintUnfitted(kScale);
    console->EndLine();
  }
  if (p < 5) {
    console->MoveTo(row, 6);
    console->PrintUnfitted("\xDB\xDB");
  }
  if (p < 100) {
    console->MoveTo(row, static_cast<int>(RoundHalfEven(p / 2 + 6)));
    console->PrintUnfitted(kBlock);
  }
  if (p > 94 && p < 100) {
    console->MoveTo(row, 52);
    console->PrintUnfitted("\xDB\xDB\xDB\xDB\xDB");
  }
}

}  // namespace

void ShowProgressOf(ProgressState* state, Console* console) {
  if (state->mode == ProgressMode::kNone) return;
  if (state->mode == ProgressMode::kBaton) {
    const int index = BatonIndex(state->spinner_step);
    // The same character at the same place, with the cursor left where the last one left
    // it (column 1 below): drawing it again would change nothing on the screen.
    const bool unchanged = index == state->baton_shown && --state->skips_left > 0;
    if (!unchanged && console->IsTerminal()) ShowBaton(index, state, console);
    // The step is a single: 0.05 steps give the 11/20/20/11 rhythm of the characters.
    if (state->spinner_step >= 4) {
      state->spinner_step = 1;
    } else {
      state->spinner_step += 0.05f;
    }
    return;
  }
  if (!console->IsTerminal()) return;
  // An empty size basis cannot occur for a log with lines; count it as read through.
  state->drawn = true;
  float p = state->size_basis > 0 ? state->lines_read / state->size_basis * 100 : 100.0f;
  if (state->mode == ProgressMode::kPercent) {
    ShowPercent(p, *state, console);
  } else {
    ShowBar(p, *state, console);
  }
}

void ShowCommittedProgress(ProgressState* state, Console* console) {
  if (state->mode == ProgressMode::kBaton) {
    const int shown = BatonIndex(state->spinner_step);
    // A character stands for at most 20 steps of the cycle.
    for (int i = 0; i < 24 && BatonIndex(state->spinner_step) == shown; ++i)
      state->spinner_step = state->spinner_step >= 4 ? 1.0f : state->spinner_step + 0.05f;
    ShowProgressOf(state, console);
    return;
  }
  if (state->mode != ProgressMode::kBar) {
    ShowProgressOf(state, console);
    return;
  }
  if (!console->IsTerminal()) return;
  state->drawn = true;
  const int row = state->row + 1;
  if (state->bar_column == 0) {
    console->MoveTo(row, 5);
    console->PrintUnfitted(kScale);
    console->EndLine();
    console->MoveTo(row, 6);
    console->PrintUnfitted("\xDB\xDB");
    state->bar_column = 7;
  }
  const float p = state->size_basis > 0 ? state->lines_read / state->size_basis * 100 : 100.0f;
  // Past 94 a log read in turn has its last five blocks drawn, as here.
  const int column = p > 94 ? 56 : static_cast<int>(RoundHalfEven(p / 2 + 6));
  if (column <= state->bar_column) return;
  console->MoveTo(row, state->bar_column + 1);
  std::string blocks;
  for (int at = state->bar_column + 1; at <= column; ++at) blocks += kBlock;
  console->PrintUnfitted(blocks);
  state->bar_column = column;
}

void ShowNodeLine(const ProgressState& state, int node, Console* console) {
  console->MoveTo(state.row, 1);
  console->Print("  \xFE Processing node");
  console->PrintUnfitted(PictureNumber("##", static_cast<int32_t>(node)));
  console->Print("'s log file.");
  console->EndLine();
}

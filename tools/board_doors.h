// The doors of the synthetic board: what the generated logs use and the games
// sections of the logtaly.cfg that goes with them.
#pragma once

// A Type 15 door: the board exits with this errorlevel to run it.
struct Door15 {
  const char* level;  // as the log writes it and the configuration keys it
  const char* name;
  int weight;       // how often callers pick it, per mille of door visits
  int max_minutes;  // longest stay
};

// A Type 7 door: a menu entry runs its optional data as a program.
struct Door7 {
  const char* optional_data;
  const char* name;
  int weight;
  int max_minutes;
};

// Weights of 0 are configured but never used, so the reports show an idle door.
inline constexpr Door15 kDoors15[] = {
    {"34", "Dragon Hollow", 400, 45}, {"35", "Trivia Tower", 200, 25},
    {"40", "Star Traders", 200, 40},  {"41", "Barons and Kingdoms", 150, 30},
    {"50", "Chess by Mail", 40, 0},   {"99", "", 10, 5},  // an exit the operator never configured
    {"60", "Word Puzzle", 0, 0},
};

inline constexpr Door7 kDoors7[] = {
    {"C:\\DOORS\\CASINO.BAT *N", "Lucky Casino", 450, 35},
    {"C:\\DOORS\\HANGMAN.BAT *N", "Hangman", 300, 15},
    {"C:\\DOORS\\ONELINER.BAT *N", "One-Liners", 250, 1},
    {"C:\\DOORS\\ATLAS.BAT *N", "World Atlas", 0, 0},
};

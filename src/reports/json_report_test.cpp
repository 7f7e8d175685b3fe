// Tests of the JSON document: its whole form on a small board, and odd names.
#include "reports/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

struct Sample {
  Settings settings;
  Tallies tallies;
  JsonInput input;
};

Sample TwoNodes() {
  Sample s;
  s.settings.bbs_type = "RA2";
  s.settings.number_of_days = 30;
  // One less than number_of_days, so the expected percentages show which of the two is the
  // divisor: 600 / (29 * 1440) is 1.4367816 percent, where 30 days would give 1.39.
  s.settings.day_divisor = 29;
  // Byte 82 is an e with an acute accent in CP437, and 9C below is the pound sign; both must come
  // out as UTF-8.
  s.settings.board_name = "Caf\x82";
  s.settings.type15 = {{"34", "Dragon Hollow"}};
  s.settings.type7 = {{"C:\\DOORS\\CASINO.BAT *N", "Lucky \x9C Casino"}};
  // The door lists have to be set before this call, and the slots filled by index below exist only
  // after it.
  CreateTallies(s.settings, 2, &s.tallies);
  // The minutes come first and the calls second, here and in the door tallies: 600 minutes in 10
  // calls.
  s.tallies.nodes[1] = {600, 10, 3, 1500000.0f, 2};
  s.tallies.nodes[2] = {30, 1, 0, 0.0f, 0};
  s.tallies.type15[0] = {55, 4, 0};
  s.tallies.type7[0] = {7, 2, 0};
  // Has to follow the raw figures, as the usage and the total slot are worked out from them.
  FinishTallies(s.settings, 2, &s.tallies);
  s.input.window.first_day = {2026, 11, 23};
  s.input.window.last_day = {2026, 12, 22};
  s.input.window.days = 30;
  s.input.window.made = {2026, 12, 22, 21, 30, 5};
  s.input.node_count = 2;
  s.input.style = LogStyle::kCompact;
  s.input.warnings = {"LOGTALY: can't write X.ANS: disk full"};
  return s;
}

TEST(JsonReport, WholeDocument) {
  Sample s = TwoNodes();
  // The nodes' percentages are floats cut to their shortest form, while the totals' percentage is
  // worked out as a double and shows all its digits.
  const std::string want = R"({
  "format": 1,
  "made": "2026-12-22T21:30:05",
  "window": {
    "first_day": "2026-11-23",
    "last_day": "2026-12-22",
    "days": 30,
    "today_counts": false
  },
  "board": {
    "name": "Café",
    "bbs_type": "RA2",
    "nodes": 2,
    "log_style": "compact"
  },
  "nodes": [
    {
      "node": 1,
      "calls": 10,
      "minutes": 600,
      "downloads": 3,
      "bytes": 1500000.0,
      "chat_requests": 2,
      "usage_percent": 1.4367816
    },
    {
      "node": 2,
      "calls": 1,
      "minutes": 30,
      "downloads": 0,
      "bytes": 0.0,
      "chat_requests": 0,
      "usage_percent": 0.07183908
    }
  ],
  "totals": {
    "calls": 11,
    "minutes": 630,
    "downloads": 3,
    "bytes": 1500000.0,
    "chat_requests": 2,
    "usage_percent": 0.7543103448275862
  },
  "doors": [
    {
      "type": 15,
      "key": "34",
      "name": "Dragon Hollow",
      "uses": 4,
      "minutes": 55
    },
    {
      "type": 7,
      "key": "C:\\DOORS\\CASINO.BAT *N",
      "name": "Lucky £ Casino",
      "uses": 2,
      "minutes": 7
    }
  ],
  "days": [],
  "warnings": [
    "LOGTALY: can't write X.ANS: disk full"
  ]
}
)";
  EXPECT_EQ(MakeJsonReport(s.settings, s.tallies, s.input), want);
}

TEST(JsonReport, ControlBytesAndDaysStayValidJson) {
  Sample s = TwoNodes();
  // Control bytes, an escape sequence and quotes must come back from the parser as the same bytes,
  // not as CP437's pictures for them.
  s.settings.type15[0].name = std::string("Tab\there \x01\x1b[31m\x7f \"quoted\"");
  // The second day has no calls and must still get its row.
  s.input.days = {{{2026, 12, 21}, 5, 80}, {{2026, 12, 22}, 0, 0}};
  const nlohmann::json doc =
      nlohmann::json::parse(MakeJsonReport(s.settings, s.tallies, s.input), nullptr, false);
  // The parser was told not to throw, so broken JSON shows up as a discarded value.
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["doors"][0]["name"], "Tab\there \x01\x1b[31m\x7f \"quoted\"");
  EXPECT_EQ(doc["days"].size(), 2u);
  EXPECT_EQ(doc["days"][0]["day"], "2026-12-21");
  EXPECT_EQ(doc["days"][0]["calls"], 5);
  EXPECT_EQ(doc["days"][0]["minutes"], 80);
}

}  // namespace

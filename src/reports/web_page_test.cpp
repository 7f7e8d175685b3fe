// Tests of the web page: its heading, the reports in order, and the chart of months.
#include "reports/web_page.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

PageInput SampleInput() {
  PageInput input;
  input.window.first_day = {2026, 11, 23};
  input.window.last_day = {2026, 12, 22};
  input.window.days = 30;
  input.window.made = {2026, 12, 22, 21, 30, 5};
  return input;
}

TEST(WebPage, HeadingTitleAndReportsInOrder) {
  PageInput input = SampleInput();
  input.board_name = "Caf\x82 <Nord> & \"Co\"";
  input.reports = {"\x1b[1;33;44mFIRST\r\n", "SECOND\r\n", "THIRD\r\n"};
  const std::string page = MakeWebPage(input);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_NE(page.find("<title>Café &lt;Nord&gt; &amp; &quot;Co&quot;: BBS activity</title>"),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"window\">The 30 days from 11-23-2026 to 12-22-2026, today not "
                      "counted. Made on 12-22-2026 at 21:30:05.</p>"),
            std::string::npos);
  const size_t first = page.find("<span class=\"f14 b1\">FIRST</span>");
  const size_t second = page.find(">SECOND ");
  const size_t third = page.find(">THIRD ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(Count(page, "<pre class=\"screen\">"), 3);
  // Nothing is fetched: no script, no link, no address of anything.
  for (const char* outside : {"<script", "<link", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  // Without a history, no chart.
  EXPECT_EQ(page.find("<svg"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 16), "</body>\n</html>\n");
}

TEST(WebPage, NoBoardNameTitlesThePagePlainly) {
  PageInput input = SampleInput();
  input.window.today_counts = true;
  const std::string page = MakeWebPage(input);
  EXPECT_NE(page.find("<title>BBS activity</title>"), std::string::npos);
  EXPECT_NE(page.find("12-22-2026, today counted."), std::string::npos);
}

TEST(WebPage, ChartShowsTheLast24MonthsScaledToTheMost) {
  PageInput input = SampleInput();
  // 30 months from July 2024 to December 2026; the first six are left out.
  for (int i = 0; i < 30; ++i)
    input.months.push_back({2024 + (6 + i) / 12, (6 + i) % 12 + 1, static_cast<uint64_t>(i * 10)});
  input.months.back().calls = 1000;
  const std::string page = MakeWebPage(input);
  const std::string chart = MonthChart(input.months);
  ASSERT_NE(page.find("<h2>Calls per month</h2>\n" + chart), std::string::npos);
  EXPECT_EQ(Count(chart, "<rect "), 24);
  EXPECT_EQ(chart.find(">Dec 24</text>"), std::string::npos);
  EXPECT_NE(chart.find(">Jan 25</text>"), std::string::npos);
  EXPECT_NE(chart.find(">Dec 26</text>"), std::string::npos);
  // The busiest month fills the chart's height, an empty one has no bar.
  EXPECT_NE(chart.find("y=\"20\" width=\"22\" height=\"220\" fill=\"#00aaaa\"><title>Dec 26: 1000 "
                       "calls</title>"),
            std::string::npos);
  const std::regex bar("<rect x=\"(\\d+)\" y=\"(\\d+)\" width=\"22\" height=\"(\\d+)\"");
  int bars = 0;
  for (std::sregex_iterator it(chart.begin(), chart.end(), bar), end; it != end; ++it, ++bars) {
    EXPECT_EQ(std::stoi((*it)[2]) + std::stoi((*it)[3]), 240);  // every bar stands on the axis
    EXPECT_LE(std::stoi((*it)[1]) + 22, 760);                   // and inside the picture
  }
  EXPECT_EQ(bars, 24);
  EXPECT_EQ(MonthChart({}), "");
}

}  // namespace

// How many nodes the board has, what their logs are called, and which log style they use.
#pragma once

#include <string>

#include "platform/platform.h"
#include "run/settings.h"
#include "run/warnings.h"

// RA's two styles (which EleBBS writes too), and EleBBS-Go's one layout.
enum class LogStyle { kCompact, kExpanded, kEleGo };

struct NodePlan {
  int node_count = 1;
  bool count_given = false;           // LAST_NODE given: RA<k>.LOG in the current directory
  bool found_through_config = false;  // log path read from CONFIG.RA
  std::string log_path;               // from CONFIG.RA, possibly with "*N"; empty otherwise
  int macro_position = 0;             // column (from 1) of the first "*N", 0 for none
  std::string first_log = "RA1.LOG";
  LogStyle style = LogStyle::kExpanded;
  LogDialect dialect = LogDialect::kRa;  // the settings' own
  // One log for every node (EleBBS, a log path without "*N"): read and trimmed once, its
  // lines going to the nodes their tags name.
  bool shared_log = false;
};

// Checks RA, reads CONFIG.RA and counts the node logs. Prints the "Can't run!" lines of
// its own checks; returns true when any failed. `earlier_failed` tells whether the
// configuration checks failed (CONFIG.RA is then not read). A count that stopped at a
// gap before a log of the same pattern is a warning.
bool DiscoverNodes(const Settings& settings, bool earlier_failed, const Platform& platform,
                   Warnings* warnings, NodePlan* plan);
// Sets plan->style from at most 200 lines of the first node log that holds a line other
// than blank ones (node 1's, or the next one's when that holds none). Prints the "Can't
// run!" line and returns true when a log it reads can't be opened or read: taking the
// other style for it would trim every log of the board by dates it does not show.
bool ProbeLogStyle(const Platform& platform, NodePlan* plan);
// Counts the nodes of a shared log by the highest tag its Expanded lines carry, unless
// LAST_NODE gave the count; in Compact style, whose lines carry no node, warns when more
// than one node shares the log. A log that proves to be one node's is read as its own
// (shared_log cleared). Prints the "Can't run!" line and returns true when the log can't
// be read.
bool CountSharedLogNodes(const Platform& platform, Warnings* warnings, NodePlan* plan);
// The node an EleBBS Expanded line names by its tag ("ELnn" in columns 19-22, or three
// digits from 21); 0 when it carries none.
int TaggedNode(std::string_view line);
// The name of node k's log (k from 1).
std::string NodeLogName(const NodePlan& plan, int k);

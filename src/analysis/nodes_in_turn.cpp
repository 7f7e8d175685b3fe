// The pass that reads the node logs one after another on its own thread.
#include "analysis/nodes_in_turn.h"

#include "analysis/call_parser.h"
#include "analysis/log_range.h"
#include "analysis/shared_log.h"

namespace {

// Reads an opened node's log, with the run's date, into its copy and tallies, and puts
// the copy in place.
void ReadNode(PassRun* run, int node, NodeFiles* node_files) {
  const NodeOutputs outputs = run->RunOutputs();
  DiscardFile discard;
  TextWriter trimmed(node_files->output ? node_files->output.get() : &discard, kInTurnBlockBytes);
  outputs.progress->NodeStarted(node, node_files->opened.size);
  node_files->start_date = run->date;
  LogRange log(node_files->input.get(), 0, node_files->opened.size);
  LineReader reader(&log, kInTurnBlockBytes);
  reader.MarkPairs(&CallKeywordsOf(run->context->settings->dialect).classes());
  const NodePlan& plan = *run->context->plan;
  if (plan.shared_log) {
    SharedLogTemporaries temps;
    temps.fs = run->files.fs->host();
    temps.prefix = node_files->copy_place.Sibling(CopyTemporaryPrefix(node));
    if (!ReadSharedLog(run->reading, plan.node_count, &reader, &trimmed, &run->date, outputs,
                       &node_files->form, &temps)) {
      node_files->failed = true;
      run->context->warnings->Line("LOGTALY: can't read " + node_files->files.log_name +
                                       " node by node: " + temps.failed.text + ": " + temps.error +
                                       "; left as it was",
                                   temps.error);
    }
  } else {
    // The archived part is handed over as it is read, not read from the log again.
    SetUpHandOver(run->files, node_files);
    NodeOutputs handing = outputs;
    if (node_files->hand_over.archive) handing.archive_part = &node_files->hand_over;
    ReadLogLines(run->reading, node, &reader, &trimmed, &run->date, nullptr, handing, 0,
                 &node_files->form);
  }
  DayTallies& days = outputs.tallies->days;
  if (days.on) {
    // A shared log holds every node's lines: read whole, it is each node's whole log.
    const int first = plan.shared_log ? 1 : node, last = plan.shared_log ? plan.node_count : node;
    for (int k = first; k <= last; ++k)
      days.read_whole[static_cast<size_t>(k)] = !reader.failed() && !node_files->failed;
  }
  FinishNodeFiles(run->files, node_files, &reader, &trimmed, run->context->warnings, &run->syncs);
  if (run->context->checks) {
    NodeCheck& check = (*run->context->checks)[node - 1];
    check.read = !reader.failed() && !node_files->failed;
    check.size = node_files->opened.size;
    check.non_blank = node_files->form.non_blank;
    check.date_lines = node_files->form.date_line;
    check.kept_bytes = node_files->kept_bytes;
    check.archive_files = node_files->archive_files;
  }
}

}  // namespace

void PassNodesInTurn(PassRun* run) {
  // A log the nodes share is read once, as node 1's: its lines name their nodes.
  const NodePlan& plan = *run->context->plan;
  const int logs = plan.shared_log ? 1 : plan.node_count;
  for (int node = 1; node <= logs; ++node) {
    NodeFiles node_files;
    if (OpenNodeFiles(run->files, node, run->context->warnings, &node_files))
      ReadNode(run, node, &node_files);
  }
}

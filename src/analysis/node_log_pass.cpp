// Reads every node log once inside the date window, tallies its calls and trims it.
#include "analysis/node_log_pass.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/nodes_in_turn.h"
#include "analysis/pass_run.h"
#include "analysis/pieces_on_workers.h"
#include "common/number_reader.h"

namespace {

// cdchk.zzz: the directory the run started in.
void WriteDirectoryCapture(FileSystem* fs, Warnings* warnings) {
  const std::string name = "cdchk.zzz";
  std::string err;
  std::unique_ptr<OutputFile> file = fs->Create(name, &err);
  if (!file) {
    warnings->CantWrite(name, err);
    return;
  }
  TextWriter writer(file.get(), 4096);
  writer.Line(fs->CurrentDirectory().text);
  if (!writer.Finish(false, &err)) warnings->CantWrite(name, err);
}

// Whether every node has a log of its own: two nodes naming one file (a log path without
// "*N", links to one file) are passed in turn, as each reads what the other left.
bool NodesAreApart(FileSystem* fs, const NodePlan& plan) {
  std::vector<std::string> logs;
  for (int node = 1; node <= plan.node_count; ++node) {
    const std::string name = NodeLogName(plan, node);
    HostPath real;
    std::string err;
    // Appended, not joined to a temporary: g++ -O3 warns of overlap inside such a join.
    if (fs->RealPath(name, &real, &err))
      logs.push_back(real.text);
    else
      logs.push_back(std::string("?").append(ToCapitals(name)));
  }
  std::sort(logs.begin(), logs.end());
  return std::adjacent_find(logs.begin(), logs.end()) == logs.end();
}

}  // namespace

void PassNodeLogs(PassContext* context) {
  PassRun run(context);
  FileSystem* fs = context->platform->files;
  if (!context->check_only) WriteDirectoryCapture(fs, context->warnings);
  // The pass stays in the starting directory: a change into the log directory would
  // change nothing a DOS name names, and a host path is never glued to a DOS name. A
  // check reads in turn, the way whose findings are plain to collect; the pieces give the
  // same tallies and warnings.
  if (!context->check_only && context->workers > 1 && !context->plan->shared_log &&
      NodesAreApart(fs, *context->plan)) {
    PassPiecesOnWorkers(&run, context->workers);
  } else {
    PassNodesInTurn(&run);
  }
  // Each directory's entries reach the disk once, after its last rename.
  SyncDirectories(fs->host(), run.syncs, context->warnings);
}

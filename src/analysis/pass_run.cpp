// What the two ways of passing the logs (in turn, or in pieces on workers) share of a run.
#include "analysis/pass_run.h"

// Gathers from the context the rules both ways of passing the logs read by, and bundles the run's
// own outputs for them. The reading rules and the archive hold pointers to this object's `dates`,
// so it must stay where it is while they are used.
PassRun::PassRun(PassContext* context)
    : context(context), dates(MakeDateRules(context->plan->style, context->today)) {
  reading.settings = context->settings;
  reading.dates = &dates;
  reading.count_today = context->count_today;
  reading.files = context->platform ? context->platform->files : nullptr;
  reading.today = context->today;
  reading.count_before_window = context->count_before_window;
  files.fs = context->platform->files;
  files.settings = context->settings;
  files.plan = context->plan;
  files.interrupts = context->platform->interrupts;
  files.lock_wait_ms = LockWaitMs(context->platform->env);
  files.check_only = context->check_only;
  // Without both settings files.archive keeps its default.
  if (!context->settings->archive_dir.empty() && context->settings->overwrite) {
    SetUpArchive(*context->settings, context->platform->files, &dates, context->today, &archive);
    files.archive = &archive;
  }
}

NodeOutputs PassRun::RunOutputs() {
  NodeOutputs outputs;
  outputs.tallies = context->tallies;
  outputs.chat_report = context->chat_report;
  outputs.run_log = context->run_log;
  outputs.progress = context->progress;
  // Points at the run's own date, so what one log leaves there is still set for the next.
  outputs.seen_date = &seen_date;
  return outputs;
}

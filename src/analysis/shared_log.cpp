// Reads the one log several EleBBS nodes share: each node's lines are read as its own log,
// so two callers at once on two nodes do not cut each other's calls short.
#include "analysis/shared_log.h"

#include <memory>
#include <string>
#include <vector>

#include "analysis/call_parser.h"
#include "analysis/log_trimmer.h"

namespace {

// The node lines that wait in memory, all nodes together, before they go to their files.
constexpr size_t kPendingBytes = 1 << 20;
// The buffer each temporary is written or read through.
constexpr size_t kBlockBytes = 1 << 16;
// The buffer of each node's marked lines, all read side by side at the end.
constexpr size_t kCursorBytes = 1 << 14;

// The line end the line a reader handed out last had.
std::string_view EndOf(const LineReader& reader) {
  return reader.unended() ? "" : reader.ended_by_lf() ? "\n" : "\r\n";
}

// One node's lines on their way through the temporaries.
struct NodeLines {
  uint64_t count = 0;
  HostPath lines;  // its lines with their ends, in order
  std::unique_ptr<OutputFile> writer;
  std::string pending;  // lines not yet in `lines`
  // Each of its lines again: "K" and the line with its end when the node's reading kept
  // it, an empty line when it did not.
  HostPath marked;
  std::unique_ptr<InputFile> marked_input;
  std::unique_ptr<LineReader> cursor;
};

// The temporaries made so far, and the first failure among them.
struct Scratch {
  SharedLogTemporaries* temps;
  std::vector<HostPath> made;
  // Held while the temporaries live, as a copy's is: a run clearing what killed runs left
  // leaves them alone.
  std::vector<std::unique_ptr<FileLock>> locks;

  bool Fail(const HostPath& path, const std::string& err) {
    if (temps->error.empty()) {
      temps->failed = path;
      temps->error = err.empty() ? "failed" : err;
    }
    return false;
  }
  std::unique_ptr<OutputFile> Create(HostPath* path) {
    std::string err;
    std::unique_ptr<OutputFile> file =
        temps->fs->CreateTemporary(temps->prefix, kSharedTemporarySuffix, path, &err);
    if (!file) {
      Fail(temps->prefix, err);
      return nullptr;
    }
    made.push_back(*path);
    bool held_elsewhere = false;
    std::unique_ptr<FileLock> lock = temps->fs->LockFile(*path, 0, &held_elsewhere, &err);
    if (!lock) {
      // Taken by a run clearing what killed runs left, in the moment before the lock.
      Fail(*path, held_elsewhere ? "taken by another run" : err);
      return nullptr;
    }
    locks.push_back(std::move(lock));
    return file;
  }
  std::unique_ptr<InputFile> Open(const HostPath& path) {
    std::string err;
    std::unique_ptr<InputFile> file = temps->fs->OpenRead(path, &err);
    if (!file) Fail(path, err);
    return file;
  }
  bool Remove(HostPath path) {  // a copy: it may be one of `made`, erased here
    for (size_t i = 0; i < made.size(); ++i) {
      if (made[i].text != path.text) continue;
      made.erase(made.begin() + static_cast<std::ptrdiff_t>(i));
      std::string err;
      return temps->fs->Remove(path, &err) || Fail(path, err);
    }
    return true;
  }
  void RemoveAll() {
    while (!made.empty()) Remove(made.back());
  }
};

// Writes the lines waiting in memory to their nodes' files, each made at its first lines.
bool SpillPending(Scratch* s, std::vector<NodeLines>* nodes) {
  for (NodeLines& n : *nodes) {
    if (n.pending.empty()) continue;
    if (!n.writer && !(n.writer = s->Create(&n.lines))) return false;
    std::string err;
    if (!n.writer->Write(n.pending, &err)) return s->Fail(n.lines, err);
    n.pending.clear();
    // A node that had many lines once keeps no large buffer for the few it has later.
    if (n.pending.capacity() > kPendingBytes / 16) std::string().swap(n.pending);
  }
  return true;
}

// Reads the log once, sending each line to its node's file and its node's number (one
// byte) to `order`. *last_date_node: the node of the last date line, or 0.
bool SortLines(const LogReadRules& rules, LineReader* reader, Scratch* s,
               std::vector<NodeLines>* nodes, TextWriter* order, int* last_date_node) {
  const int node_count = static_cast<int>(nodes->size()) - 1;
  size_t pending = 0;
  int node = 1;
  std::string_view line;
  while (reader->Next(&line)) {
    const int tagged = TaggedNode(line);
    if (tagged >= 1 && tagged <= node_count) node = tagged;
    if (rules.dates->IsDateLine(line)) *last_date_node = node;
    NodeLines& n = (*nodes)[static_cast<size_t>(node)];
    const std::string_view end = EndOf(*reader);
    n.pending.append(line);
    n.pending.append(end);
    ++n.count;
    const char byte = static_cast<char>(node);
    order->Item(std::string_view(&byte, 1));
    pending += line.size() + end.size();
    if (pending >= kPendingBytes) {
      if (!SpillPending(s, nodes)) return false;
      pending = 0;
    }
  }
  if (!SpillPending(s, nodes)) return false;
  for (NodeLines& n : *nodes) {
    if (!n.writer) continue;
    std::string err;
    const bool closed = n.writer->Close(&err);
    n.writer.reset();
    if (!closed) return s->Fail(n.lines, err);
  }
  return true;
}

// Marks which of the node's lines its reading kept, from its kept lines, which are some of
// them in order: a line is kept when it reads as the next kept line.
bool MarkKeptLines(Scratch* s, NodeLines* n, const HostPath& kept_path) {
  std::unique_ptr<InputFile> own_input = s->Open(n->lines);
  std::unique_ptr<InputFile> kept_input = own_input ? s->Open(kept_path) : nullptr;
  std::unique_ptr<OutputFile> marked_file = kept_input ? s->Create(&n->marked) : nullptr;
  if (!marked_file) return false;
  LineReader own(own_input.get(), kBlockBytes), kept(kept_input.get(), kBlockBytes);
  own.EndLinesAtLf();
  kept.EndLinesAtLf();
  TextWriter marked(marked_file.get(), kBlockBytes);
  std::string_view next_kept, line;
  bool more_kept = kept.Next(&next_kept);
  uint64_t count = 0;
  while (own.Next(&line)) {
    ++count;
    if (more_kept && line == next_kept) {
      marked.Item("K");
      marked.Item(line);
      marked.Item(EndOf(own));
      more_kept = kept.Next(&next_kept);
    } else {
      marked.Item("\n");
    }
  }
  std::string err;
  const bool written = marked.Finish(false, &err);
  if (own.failed()) return s->Fail(n->lines, own.error());
  if (kept.failed()) return s->Fail(kept_path, kept.error());
  if (!written) return s->Fail(n->marked, err);
  if (count != n->count) return s->Fail(n->lines, "holds fewer lines than were written to it");
  return true;
}

// Reads node k's lines as its own log, with its kept lines going to a temporary, and
// marks them; its lines and kept lines are removed then.
bool ReadNodeLines(const LogReadRules& rules, int k, Scratch* s, NodeLines* n,
                   LineReader* node_reader, LogDate* end, const NodeOutputs& outputs,
                   LogForm* node_form) {
  std::unique_ptr<InputFile> input = s->Open(n->lines);
  HostPath kept_path;
  std::unique_ptr<OutputFile> kept_file = input ? s->Create(&kept_path) : nullptr;
  if (!kept_file) return false;
  node_reader->Restart(input.get());
  TextWriter kept(kept_file.get(), kBlockBytes);
  ReadLogLines(rules, k, node_reader, &kept, end, nullptr, outputs, 0, node_form);
  std::string err;
  const bool written = kept.Finish(false, &err);
  if (node_reader->failed()) return s->Fail(n->lines, node_reader->error());
  if (!written) return s->Fail(kept_path, err);
  input.reset();
  return MarkKeptLines(s, n, kept_path) && s->Remove(n->lines) && s->Remove(kept_path);
}

// Writes the kept lines in the log's order: the order file names each line's node, and
// the node's next marked line tells whether it was kept.
bool WriteKeptLines(Scratch* s, std::vector<NodeLines>* nodes, const HostPath& order_path,
                    uint64_t lines, TextWriter* trimmed) {
  for (NodeLines& n : *nodes) {
    if (!n.count) continue;
    if (!(n.marked_input = s->Open(n.marked))) return false;
    n.cursor = std::make_unique<LineReader>(n.marked_input.get(), kCursorBytes);
    n.cursor->EndLinesAtLf();
  }
  std::unique_ptr<InputFile> order = s->Open(order_path);
  if (!order) return false;
  std::vector<char> block(kBlockBytes);
  uint64_t read = 0;
  for (;;) {
    std::string err;
    const int64_t got = order->Read(block.data(), block.size(), &err);
    if (got < 0) return s->Fail(order_path, err);
    if (got == 0) break;
    for (int64_t i = 0; i < got; ++i) {
      NodeLines& n = (*nodes)[static_cast<unsigned char>(block[static_cast<size_t>(i)])];
      std::string_view line;
      if (!n.cursor || !n.cursor->Next(&line))
        return s->Fail(n.marked, n.cursor && n.cursor->failed()
                                     ? n.cursor->error()
                                     : "holds fewer lines than were written to it");
      if (line.empty()) continue;
      trimmed->Item(line.substr(1));
      trimmed->Item(EndOf(*n.cursor));
    }
    read += static_cast<uint64_t>(got);
  }
  if (read != lines) return s->Fail(order_path, "holds fewer lines than were written to it");
  return true;
}

bool SortAndRead(const LogReadRules& rules, LineReader* reader, TextWriter* trimmed, LogDate* date,
                 const NodeOutputs& outputs, LogForm* form, Scratch* s,
                 std::vector<NodeLines>* nodes) {
  HostPath order_path;
  std::unique_ptr<OutputFile> order_file = s->Create(&order_path);
  if (!order_file) return false;
  TextWriter order(order_file.get(), kBlockBytes);
  int last_date_node = 0;
  const bool sorted = SortLines(rules, reader, s, nodes, &order, &last_date_node);
  std::string err;
  if (!order.Finish(false, &err)) return s->Fail(order_path, err);
  if (!sorted) return false;

  const LogDate start_date = *date;
  std::vector<LogDate> ends(nodes->size(), start_date);
  LineReader node_reader(nullptr, 1 << 16);
  node_reader.EndLinesAtLf();
  node_reader.MarkPairs(&CallKeywordsOf(rules.settings->dialect).classes());
  uint64_t lines = 0;
  for (size_t k = 1; k < nodes->size(); ++k) {
    NodeLines& n = (*nodes)[k];
    if (!n.count) continue;
    lines += n.count;
    LogForm node_form;
    const bool read = ReadNodeLines(rules, static_cast<int>(k), s, &n, &node_reader, &ends[k],
                                    outputs, &node_form);
    form->line_read = form->line_read || node_form.line_read;
    form->non_blank = form->non_blank || node_form.non_blank;
    form->date_line = form->date_line || node_form.date_line;
    if (!read) return false;
  }
  // The date the log ends under is its last date line's, which its node's reading took.
  if (last_date_node) *date = ends[static_cast<size_t>(last_date_node)];
  return WriteKeptLines(s, nodes, order_path, lines, trimmed);
}

}  // namespace

bool ReadSharedLog(const LogReadRules& rules, int node_count, LineReader* reader,
                   TextWriter* trimmed, LogDate* date, const NodeOutputs& outputs, LogForm* form,
                   SharedLogTemporaries* temps) {
  if (!reader->lf_ends()) reader->EndLinesAtLf();
  *form = LogForm();
  Scratch s{temps, {}, {}};
  std::vector<NodeLines> nodes(static_cast<size_t>(node_count) + 1);
  const bool done = SortAndRead(rules, reader, trimmed, date, outputs, form, &s, &nodes);
  // Every file is closed before its temporary is removed (which some systems require).
  for (NodeLines& n : nodes) {
    n.cursor.reset();
    n.marked_input.reset();
    std::string err;
    if (n.writer) n.writer->Close(&err);
    n.writer.reset();
  }
  s.RemoveAll();
  return done && temps->error.empty();
}

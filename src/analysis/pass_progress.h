// What the node log pass tells of its progress as it reads, for a display to draw from.
#pragma once

#include <cstdint>

// Each call stands where the pass reached that point; a display may draw at any of them.
struct PassProgress {
  virtual ~PassProgress() = default;
  // Node `node`'s log, `log_bytes` long, is about to be read.
  virtual void NodeStarted(int node, uint64_t log_bytes) = 0;
  // The pass read one line of the log, before it looks at the line.
  virtual void PassLineRead() = 0;
  // A call's opening line is about to be parsed.
  virtual void CallStarted() = 0;
  // The parse read one of the call's lines; `draw`: the display may draw now.
  virtual void CallLineRead(bool draw) = 0;
  // The parse counted a download.
  virtual void DownloadCounted() = 0;
  // Reading in pieces: the pass committed a part of the current node's log, in which
  // `lines` lines were read (as the two calls above count them), the first outside a call.
  // It stands for them all, and comes many times a second.
  virtual void LinesCommitted(int64_t lines) = 0;
};

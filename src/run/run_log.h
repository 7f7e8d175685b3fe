// The run log logtaly.log: header, environment, call lines and elapsed time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/text_file.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "run/node_discovery.h"
#include "run/settings.h"

// The open run log: CR LF ended lines through a text writer, written out as its buffer
// fills.
struct RunLog {
  // A null `file` is a run log that could not be created for `create_error`: its lines
  // are dropped and Close reports that error.
  explicit RunLog(std::unique_ptr<OutputFile> file, std::string create_error = "not open",
                  size_t buffer_size = 1 << 16);
  void Line(std::string_view text) { writer.Line(text); }
  // Writes out what is buffered and closes the file. False after any failure, with
  // `error` filled.
  bool Close();

  std::unique_ptr<OutputFile> file;
  DiscardFile discard;  // written to when there is no file
  TextWriter writer;
  std::string error;
};

// The header lines and every environment string (secrets masked).
void WriteRunLogHeader(const Settings& settings, const NodePlan& plan, const Environment& env,
                       RunLog* log);
// "It took" + seconds as a FreeNumber + "seconds to run the program."
void WriteElapsedTime(int seconds, RunLog* log);

// The run log logtaly.log: header, environment, call lines and elapsed time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "run/node_discovery.h"
#include "run/settings.h"

// The open run log. Lines are CR LF ended and written through a buffer.
struct RunLog {
  std::unique_ptr<OutputFile> file;  // null when it could not be created
  std::string buffer;
  bool failed = false;
  std::string error;
  void Line(std::string_view text);
  // Writes out the buffer (also done when it grows large). False after any failure.
  bool Flush();
  // Flushes and closes the file. False after any failure, with `error` filled.
  bool Close();
};

// The header lines and every environment string (secrets masked).
void WriteRunLogHeader(const Settings& settings, const NodePlan& plan, const Environment& env,
                       RunLog* log);
// "It took" + seconds as a FreeNumber + "seconds to run the program."
void WriteElapsedTime(int seconds, RunLog* log);

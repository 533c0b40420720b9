#pragma once

// Runs a command-line tool of this project as a child process and keeps its
// exit code and what it printed (standard output and error together).

#include <juce_core/juce_core.h>

#include <string>

namespace morvanta::test {

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

inline ToolRun runTool(const char* tool, const juce::StringArray& arguments, int timeoutMs = 120000) {
  juce::StringArray command{tool};
  command.addArray(arguments);
  juce::ChildProcess process;
  ToolRun run;
  if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)) return run;
  run.output = process.readAllProcessOutput().toStdString();
  process.waitForProcessToFinish(timeoutMs);
  run.exitCode = static_cast<int>(process.getExitCode());
  return run;
}

// The last line of a run's output (without its line end).
inline std::string lastLine(const std::string& output) {
  const std::size_t end = output.size() >= 2 ? output.size() - 2 : 0;
  const std::size_t at = output.rfind('\n', end);
  return at == std::string::npos ? output : output.substr(at + 1);
}

}  // namespace morvanta::test

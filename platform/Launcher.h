#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/EventLoop.h"

namespace tarnwell {

// Starts `program` with `arguments`, without a shell, and returns at once: the process id, or -1
// when it could not be started. A program without "/" is looked up on the PATH. Programs that
// ended since are collected on each start, so none lingers as a zombie for long.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments);

// The parameter text of a command line as arguments: blanks separate them, double quotes group
// blanks into one argument and are dropped, and "" inside quotes stands for one quote.
[[nodiscard]] std::vector<std::string> SplitParameters(std::string_view parameters);
// The Exec line of a desktop entry as arguments: the same, except that within double quotes a
// backslash makes the next character plain.
[[nodiscard]] std::vector<std::string> SplitExecArguments(std::string_view exec);

// Collects the programs started earlier that have ended.
void ReapPrograms();

// A program whose output is wanted: it runs beside the loop, which gathers what it writes and
// hears of its end, so that nothing waits for it.
class TProgramRun {
 public:
  // `status` is the exit code, or 128 plus the number of the signal that ended the program, or
  // -1 when another part of the process collected it first; `output` is what it wrote to its
  // standard output and error, cut after kMaxOutput bytes.
  using TDone = std::function<void(int status, std::string output)>;
  static constexpr size_t kMaxOutput = 65536;

  explicit TProgramRun(TEventLoop& loop = TEventLoop::Current());
  ~TProgramRun();
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  // Starts `program` as StartProgram does, ending the one still running, with the `environment`
  // entries ("NAME=value") in place of ours of the same names and nothing on its standard
  // input; false when it could not be started. `done` runs from the loop once the program has
  // ended, and may destroy this object.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, TDone done);
  // Hands `secret` to the programs started from now on through a pipe they read as descriptor 3,
  // so that it never shows in a command line or the environment; empty gives them none.
  void SetSecret(std::string secret) { secret_ = std::move(secret); }
  // Kills the running program; its `done` never runs.
  void Stop();
  [[nodiscard]] bool Running() const { return pid_ > 0; }

 private:
  void ReadOutput();
  void Ended();

  TEventLoop& loop_;
  pid_t pid_ = -1;
  int output_ = -1;
  // Readable once the program has ended (a pidfd).
  int process_ = -1;
  std::unique_ptr<TFdWatch> outputWatch_;
  std::unique_ptr<TFdWatch> processWatch_;
  std::string text_;
  std::string secret_;
  TDone done_;
};

}  // namespace tarnwell

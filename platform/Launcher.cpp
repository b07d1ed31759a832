/*
 * Starts external programs with posix_spawn and keeps track of children so they are reaped.
 * StartProgram starts a program and records its pid in a process-wide list, which ReapPrograms
 * polls without blocking before each start. TProgramRun runs one program at a time, with stdin
 * from /dev/null, stdout and stderr sharing a pipe, and an optional secret on descriptor 3. It
 * watches the pipe and a pidfd on the event loop: ReadOutput keeps up to kMaxOutput bytes, and
 * Ended collects the child and hands its status and output to the callback. SplitParameters and
 * SplitExecArguments split command lines under two quoting rules.
 */
#include "platform/Launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

extern char** environ;

namespace tarnwell {

namespace {

std::vector<pid_t>& Started() {
  static std::vector<pid_t> started;
  return started;
}

}  // namespace

void ReapPrograms() {
  auto& started = Started();
  // WNOHANG keeps this from blocking; a child that is still running returns 0 and stays listed.
  std::erase_if(started, [](pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // Also forget a child that someone else has collected already.
    return done == pid || done < 0;
  });
}

namespace {

// Starts the program with a clean signal state in a process group of its own, so that a
// signal to ours does not end it.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const posix_spawn_file_actions_t* files, char* const* environment) {
  if (program.empty()) return -1;
  std::vector<std::string> strings;
  strings.reserve(arguments.size() + 1);
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into `strings`, which must stay unchanged until the spawn call has returned.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return -1;
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, so SIGPIPE and SIGCHLD are reset to default in the
  // child, and its signal mask is emptied.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  // A bare name is searched for in PATH; any slash makes it a path used as it is.
  const bool searchPath = program.find('/') == std::string::npos;
  const int error =
      searchPath ? posix_spawnp(&pid, program.c_str(), files, &attributes, argv.data(), environment)
                 : posix_spawn(&pid, program.c_str(), files, &attributes, argv.data(), environment);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return -1;
  return pid;
}

// Our environment with `changes` ("NAME=value") in place of the entries of the same names.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  // An entry is replaced when it starts with the same "NAME=" as a change: "LANG=C" drops
  // "LANG=en" but keeps "LANGUAGE=en". A change without '=' replaces nothing but is still
  // appended.
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const bool replaced = std::ranges::any_of(changes, [&](const std::string& change) {
      const size_t equals = change.find('=');
      return text.size() > equals && text.substr(0, equals + 1) == change.substr(0, equals + 1);
    });
    if (!replaced) entries.emplace_back(text);
  }
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

}  // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  ReapPrograms();
  const pid_t pid = Spawn(program, arguments, nullptr, environ);
  if (pid > 0) Started().push_back(pid);
  return pid;
}

TProgramRun::TProgramRun(TEventLoop& loop) : loop_(loop) {}

TProgramRun::~TProgramRun() { Stop(); }

bool TProgramRun::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, TDone done) {
  Stop();
  ReapPrograms();
  int pipe[2];
  // With O_CLOEXEC the pipe ends reach the child only through the dup2 actions, whose copies lose
  // the flag.
  if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, pipe[1], 1);
  posix_spawn_file_actions_adddup2(&files, pipe[1], 2);
  int secret[2] = {-1, -1};
  // If the secret pipe cannot be made, the program starts without descriptor 3.
  if (!secret_.empty() && ::pipe2(secret, O_CLOEXEC) == 0)
    posix_spawn_file_actions_adddup2(&files, secret[0], 3);
  std::vector<std::string> entries = ChangedEnvironment(environment);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = Spawn(program, arguments, &files, envp.data());
  posix_spawn_file_actions_destroy(&files);
  ::close(pipe[1]);
  if (secret[0] >= 0) {
    ::close(secret[0]);
    // A secret is far shorter than a pipe's buffer, so the write cannot wait on the reader.
    if (pid > 0) (void)!::write(secret[1], secret_.data(), secret_.size());
    ::close(secret[1]);
  }
  const int process = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
  // Without a pidfd the run cannot be watched, so a started child is killed and left to
  // ReapPrograms.
  if (process < 0) {
    ::close(pipe[0]);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      Started().push_back(pid);
    }
    return false;
  }
  ::fcntl(pipe[0], F_SETFL, ::fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
  ::fcntl(process, F_SETFD, FD_CLOEXEC);
  pid_ = pid;
  output_ = pipe[0];
  process_ = process;
  text_.clear();
  done_ = std::move(done);
  outputWatch_ = std::make_unique<TFdWatch>(
      output_, TEventLoop::evRead, [this](unsigned) { ReadOutput(); }, loop_);
  processWatch_ = std::make_unique<TFdWatch>(
      process_, TEventLoop::evRead, [this](unsigned) { Ended(); }, loop_);
  return true;
}

void TProgramRun::ReadOutput() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // At the end the descriptor stays readable; the process's end finishes the run.
      if (n == 0) outputWatch_.reset();
      return;
    }
    // Output beyond kMaxOutput is read and dropped, so the pipe keeps draining; with kMaxOutput
    // minus 10 bytes held, only 10 bytes of the next read are kept.
    const size_t room = kMaxOutput - std::min(kMaxOutput, text_.size());
    text_.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
}

void TProgramRun::Ended() {
  int status = 0;
  const pid_t collected = ::waitpid(pid_, &status, WNOHANG);
  // When the child cannot be collected yet, or the call was interrupted, the watch stays and the
  // next readiness tries again.
  if (collected == 0 || (collected < 0 && errno == EINTR)) return;
  // Everything the program wrote is in the pipe by now.
  if (outputWatch_) ReadOutput();
  pid_ = -1;
  int exitStatus = -1;
  // A death by signal becomes 128 plus the signal number, so SIGKILL gives 137; a failed waitpid
  // gives -1.
  if (collected > 0)
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status)
                                   : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  // The callback and output are moved out before Stop clears them, and the callback runs last, so
  // it may start a new run or destroy this object.
  TDone done = std::move(done_);
  std::string output = std::move(text_);
  Stop();
  done(exitStatus, std::move(output));
}

void TProgramRun::Stop() {
  outputWatch_.reset();
  processWatch_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Killed, it is usually gone at once; otherwise it is collected with the next start.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) Started().push_back(pid_);
    pid_ = -1;
  }
  if (output_ >= 0) ::close(output_);
  if (process_ >= 0) ::close(process_);
  output_ = process_ = -1;
  done_ = nullptr;
  text_.clear();
}

namespace {

// Blanks separate the arguments and double quotes group blanks into one; within quotes, either
// a backslash makes the next character plain (`backslashes`) or "" stands for one quote.
std::vector<std::string> SplitArguments(std::string_view parameters, bool backslashes) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (size_t i = 0; i < parameters.size(); ++i) {
    const char c = parameters[i];
    // Backslash escapes apply only inside quotes; a backslash at the very end is kept as an
    // ordinary character.
    if (backslashes && quoted && c == '\\' && i + 1 < parameters.size()) {
      current += parameters[++i];
    } else if (c == '"') {
      // Inside quotes, a doubled quote gives a literal one, so "a""b" gives a"b.
      if (!backslashes && quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      // A quote marks an argument even with nothing inside, so "" yields one empty argument.
      inArgument = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      // Runs of blanks outside quotes separate arguments without producing empty ones.
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace

std::vector<std::string> SplitParameters(std::string_view parameters) {
  return SplitArguments(parameters, false);
}

std::vector<std::string> SplitExecArguments(std::string_view exec) {
  return SplitArguments(exec, true);
}

}  // namespace tarnwell

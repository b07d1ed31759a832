/*
 * Implements the classify command. It reads all of its arguments first. It then loads the user's
 * settings and account addresses from the program folder's store without writing to it, and loads
 * the filter list. Each source goes through one TClassifier in command-line order. The classifier
 * prints a tab-separated line for each message, or an Error line, and records the status and
 * failure that set the exit code. Settings are installed for the run and uninstalled on both the
 * normal and the exception path, before the local TSettings goes away.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "accounts/Account.h"
#include "filtering/FilterList.h"
#include "message/Emails.h"
#include "message/Mbox.h"
#include "message/MessageText.h"
#include "message/SvcString.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "program/CommandLine.h"
#include "program/CommandSupport.h"
#include "shell/LogFile.h"
#include "shell/ProgramFolders.h"
#include "shell/Settings.h"

namespace tarnwell {

namespace {

// Printed to stdout for --help or -h even when other arguments are wrong, because RunClassify
// checks help before the parse error.
const char* const kUsage =
    "Usage: tarnwell [--home DIR] classify [--log] [--exit-status] SOURCE...\n"
    "Classifies messages with the filters of the program folder and prints one line for each:\n"
    "its name, a tab, the status, a tab and the deciding filter; a message or folder that\n"
    "cannot be read gets the status \"Error\" and the reason. A SOURCE is:\n"
    "  FILE           a file of one message in RFC 5322 form, named by the file name\n"
    "  -              one message read from standard input, named \"-\"\n"
    "  --maildir DIR  every message in the Maildir folder's cur/ and new/ (tmp/ and names\n"
    "                 that begin with a dot are left out), each named by its path\n"
    "  --mbox FILE    every message of the mbox file, named FILE:N, N counting from 1; a\n"
    "                 message begins after a \"From \" line at the start of the file or after\n"
    "                 an empty line, and \">From \" lines lose one \">\" (mboxrd)\n"
    "Options:\n"
    "  --log          write the filtering log block of each message to Tarnwell.log\n"
    "  --exit-status  for one FILE or -: end with the message's status, 0 good (Checked,\n"
    "                 Friend, Bounce), 1 Spam, 2 Possible spam, 3 an error of any kind, a\n"
    "                 wrong command line included, as for a procmail or maildrop filter\n"
    "Without --exit-status the command ends with 0, or with 2 when something could not be read\n"
    "or the command line is wrong.\n";

// The exit codes of --exit-status.
constexpr int kGood = 0;
constexpr int kSpam = 1;
constexpr int kPossibleSpam = 2;
constexpr int kError = 3;

// Only Spam and Possible spam map to a nonzero code, so any other status counts as good. Read
// errors never pass through here: Error sets kError itself.
int ExitCodeOf(uint8_t status) {
  switch (status) {
    case msSpam: return kSpam;
    case msPossibleSpam: return kPossibleSpam;
    default: return kGood;
  }
}

enum class TSourceKind { File, Input, Maildir, Mbox };

struct TSource {
  TSourceKind kind;
  std::string path;
};

// The sources keep their command-line order, and RunClassify handles them in that order.
struct TClassifyOptions {
  bool log = false;
  bool exitStatus = false;
  bool help = false;
  std::vector<TSource> sources;
};

// The value of "--name VALUE" or "--name=VALUE" at `i`, moving `i` past it; nothing when the
// argument is another.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i,
                                       std::string_view name) {
  const std::string& arg = args[i];
  // Example with name "--mbox": "--mbox=x" gives "x", and "--mbox=" gives an empty path.
  // "--mboxes" fails the '=' test and then the equality test, so it yields nothing.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
    return arg.substr(name.size() + 1);
  if (arg != name) return std::nullopt;
  // When the value is missing, `i` has already moved past the end, so the caller's loop stops
  // after recording this error.
  if (++i >= args.size()) throw TUsageError(std::string(name) + " needs a value.");
  return args[i];
}

// Every argument is read before any is acted on, so that --exit-status applies to errors in
// those before it too.
void ParseClassifyArguments(const std::vector<std::string>& args, TClassifyOptions& options,
                            std::string& error) {
  bool optionsEnd = false;
  bool input = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A plain "-", anything not starting with '-', and every argument after "--" are sources.
    // After "--", "-" is a file named "-", not standard input.
    if (optionsEnd || arg == "-" || !arg.starts_with("-")) {
      if (!optionsEnd && arg == "-") {
        // A second "-" is still added as a source, but it records this error if no earlier error
        // exists.
        if (input && error.empty()) error = "standard input can be read only once.";
        input = true;
      }
      options.sources.push_back(
          {!optionsEnd && arg == "-" ? TSourceKind::Input : TSourceKind::File, arg});
      continue;
    }
    // Errors are caught instead of escaping so that parsing goes on. A later --help or
    // --exit-status still takes effect, and only the first error's text is kept.
    try {
      if (arg == "--")
        optionsEnd = true;
      else if (arg == "--log")
        options.log = true;
      else if (arg == "--exit-status")
        options.exitStatus = true;
      else if (arg == "--help" || arg == "-h")
        options.help = true;
      else if (const std::optional<std::string> dir = OptionValue(args, i, "--maildir"))
        options.sources.push_back({TSourceKind::Maildir, *dir});
      else if (const std::optional<std::string> mbox = OptionValue(args, i, "--mbox"))
        options.sources.push_back({TSourceKind::Mbox, *mbox});
      else
        throw TUsageError("unknown option \"" + arg + "\".");
    } catch (const TUsageError& e) {
      if (error.empty()) error = e.what();
    }
  }
  // The source checks only run when every argument parsed cleanly, so the first reported error is
  // always the earliest one.
  if (!error.empty()) return;
  if (options.sources.empty())
    error = "name a FILE, -, --maildir DIR or --mbox FILE.";
  else if (options.exitStatus &&
           (options.sources.size() > 1 || options.sources.front().kind == TSourceKind::Maildir ||
            options.sources.front().kind == TSourceKind::Mbox))
    error = "--exit-status takes exactly one message: one FILE or -.";
}

// The user's settings when the program has stored some; the defaults otherwise. Nothing is
// written to the store.
void LoadSettings(std::unique_ptr<TRegistryStore>& store, TSettings& settings) {
  // Without Registry.db, `store` stays null and `settings` keeps its defaults. ReadOwnNames then
  // finds no names.
  const std::string file = TProgramFolders::ProgramFolder() + "Registry.db";
  if (!FileExists(file)) return;
  store = std::make_unique<TRegistryStore>(file);
  TSettings loaded(store.get());
  try {
    loaded.Load();
  } catch (const TError&) {
    // Values read before the first missing one are kept; the rest keep their defaults.
  }
  // Assigned even when Load threw partway, so any values already read are used.
  settings = loaded;
}

// The user and domain names of the configured accounts' addresses, read straight from the store
// (loading the accounts themselves would empty their Live Mail folders).
void ReadOwnNames(TRegistryStore* store, std::vector<std::string>& users,
                  std::vector<std::string>& domains) {
  if (!store) return;
  TRegistry accounts(*store);
  if (!accounts.OpenKeyReadOnly(TAccount::kAccountsKey)) return;
  for (const std::string& key : accounts.GetKeyNames()) {
    TRegistry account(*store);
    // An account whose key cannot be opened, or whose Email value is not a string, is skipped and
    // not treated as an error.
    if (!account.OpenKeyReadOnly(std::string(TAccount::kAccountsKey) + "\\" + key) ||
        account.GetDataType("Email") != TRegDataType::String)
      continue;
    const std::string email = account.ReadString("Email");
    // The user and domain of each address are appended together, so the same index in both vectors
    // refers to one account.
    users.push_back(UserPart(email));
    domains.push_back(DomainPart(email));
  }
}

// Classifies messages one after another and prints a line for each.
class TClassifier {
 public:
  explicit TClassifier(TFilterList& filters) : filters_(filters) {}

  // ParseMessageHeaders returns the offset where the body starts. The filters get a view of the
  // body within the same text. The third column is empty when no filter decided. Each message
  // overwrites status_, so Status reports the last one.
  void Message(const std::string& name, std::string_view text) {
    TEmail email;
    // The body is read from the text itself, never split into lines of its own.
    const size_t body = ParseMessageHeaders(text, email);
    const TClassification result = filters_.ClassifyText(email, text.substr(body));
    const TFilter* decider = filters_.Current();
    std::printf("%s\t%s\t%s\n", name.c_str(), TEmail::StatusName(result.Status).c_str(),
                decider ? decider->Description().c_str() : "");
    status_ = ExitCodeOf(result.Status);
  }

  // failed_ is never cleared, so one unreadable source makes the whole run end with 2 even if
  // later sources succeed.
  void Error(const std::string& name, const std::string& reason) {
    std::printf("%s\tError\t%s\n", name.c_str(), reason.c_str());
    failed_ = true;
    status_ = kError;
  }
  void ReadError(const std::string& name, int error) {
    Error(name, std::string("The file cannot be read: ") + std::strerror(error) + ".");
  }

  void File(const std::string& path) {
    // text_ is reused for every file, so a Maildir's messages share one buffer. Message only reads
    // it through a view for the duration of the call.
    if (ReadWholeFile(path, text_))
      Message(path, text_);
    else
      ReadError(path, errno);
  }

  void Input() {
    if (ReadWholeDescriptor(STDIN_FILENO, text_))
      Message("-", text_);
    else
      Error("-", std::string("Standard input cannot be read: ") + std::strerror(errno) + ".");
  }

  void Maildir(const std::string& folder) {
    const std::string root = IncludeTrailingSlash(folder);
    if (!DirectoryExists(root + "cur") && !DirectoryExists(root + "new")) {
      Error(folder, "This is no Maildir folder: it has neither cur/ nor new/.");
      return;
    }
    // cur/ is handled before new/. An unreadable file gives its own Error line and the listing
    // continues.
    for (const char* sub : {"cur/", "new/"})
      for (const std::string& name : ListFiles(root + sub, ""))
        if (!name.starts_with(".")) File(root + sub + name);
  }

  void Mbox(const std::string& path) {
    TMboxSplitter splitter;
    int number = 0;
    // Numbers messages from 1 in the order the splitter hands them over, for example "box:1" and
    // "box:2".
    const auto take = [&](std::string_view message) {
      Message(path + ":" + std::to_string(++number), message);
    };
    const bool read =
        ReadFilePieces(path, [&](std::string_view piece) { splitter.Add(piece, take); });
    // errno is saved before Finish, because Finish can run Message for a last message and that
    // work may change errno.
    const int error = errno;
    // Called even after a read failure, so the messages split so far are printed before the Error
    // line for the file.
    splitter.Finish(take);
    if (!read)
      ReadError(path, error);
    else if (!splitter.IsMbox())
      Error(path, "This is no mbox file: it does not begin with a \"From \" line.");
  }

  [[nodiscard]] bool Failed() const { return failed_; }
  // The status of the last message, as --exit-status gives it.
  [[nodiscard]] int Status() const { return status_; }

 private:
  TFilterList& filters_;
  std::string text_;
  bool failed_ = false;
  int status_ = kGood;
};

}  // namespace

int RunClassify(const TCommandLine& line) {
  TClassifyOptions options;
  std::string error;
  ParseClassifyArguments(line.arguments, options, error);
  // Help wins over a parse error and always ends with 0.
  if (options.help || line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "tarnwell: %s\n", error.c_str());
    // With --exit-status, a bad command line also gives 3, so a mail filter calling this command
    // sees one error code.
    return options.exitStatus ? kError : 2;
  }
  try {
    PrepareProgramFolder(line);
    std::unique_ptr<TRegistryStore> store;
    TSettings settings;
    LoadSettings(store, settings);
    InstallSettings(&settings);
    if (options.log) {
      // The log of a running program is continued, not replaced.
      ProgramLog().AssignFileName(TProgramFolders::ProgramFolder() + "Tarnwell.log");
      ProgramLog().SetEnabled(true);
      ProgramLog().LoadExisting();
    }
    TFilterList filters(TProgramFolders::ProgramFolder() + "Filters.dat");
    filters.Load(true);
    WarnOfDamage(filters);
    filters.SetLogging(options.log);
    std::vector<std::string> users, domains;
    ReadOwnNames(store.get(), users, domains);
    filters.SetOwnNames(std::move(users), std::move(domains));

    // Static so that the buffer outlives this function, because stdout keeps using it until the
    // program exits. Full buffering avoids a write for each printed line.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    TClassifier classifier(filters);
    for (const TSource& source : options.sources) {
      switch (source.kind) {
        case TSourceKind::File: classifier.File(source.path); break;
        case TSourceKind::Input: classifier.Input(); break;
        case TSourceKind::Maildir: classifier.Maildir(source.path); break;
        case TSourceKind::Mbox: classifier.Mbox(source.path); break;
      }
    }
    std::fflush(stdout);
    // Uninstalled before `settings`, a local, goes out of scope.
    InstallSettings(nullptr);
    if (options.exitStatus) return classifier.Status();
    return classifier.Failed() ? 2 : 0;
  } catch (const std::exception& e) {
    // Lines already classified are flushed before the message goes to stderr, so they are not lost
    // or printed after it.
    std::fflush(stdout);
    std::fprintf(stderr, "tarnwell: %s\n", e.what());
    InstallSettings(nullptr);
    return options.exitStatus ? kError : 2;
  }
}

}  // namespace tarnwell

// Arbitrary bytes as a desktop entry and as an Exec line. A mail program read from an entry has
// a name and a command line that starts a program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Launcher.h"
#include "platform/MailClients.h"

using namespace tarnwell;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<TMailClient> client = MailClientOfEntry(text)) {
    Check(!client->Name.empty());
    Check(!SplitParameters(client->Command).empty());
  }
  const std::string command = CommandOfExec(text);
  Check(command.empty() == SplitParameters(command).empty());
  return 0;
}

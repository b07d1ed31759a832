/*
 * Runs an SMTP server for tests as a child Python process on a free port. Each message it receives
 * is stored as a numbered pair of files under dir_/mail. Received reads the pairs back in order.
 */
#include "tests/support/SmtpServer.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace tarnwell::test {

std::string SupportFile(const std::string& name) {
  // Not __FILE__: a compiler cache set to share builds between folders makes it relative.
  return std::string(TARNWELL_TEST_SUPPORT_DIR) + "/" + name;
}

// Tries the usual fixed paths before searching PATH, and takes a Python only if it can import
// aiosmtpd.
std::string PythonWithAiosmtpd() {
  for (const char* candidate : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (::access(candidate, X_OK) == 0 && RunProgram({candidate, "-c", "import aiosmtpd"}) == 0)
      return candidate;
  }
  const std::string python = FindProgram("python3");
  if (RunProgram({python, "-c", "import aiosmtpd"}) == 0) return python;
  throw std::runtime_error("no python3 with aiosmtpd (the package python3-aiosmtpd)");
}

TSmtpServer::TSmtpServer(const std::string& user, const std::string& password,
                         const TSmtpTls& tls) {
  // The mail folder exists before the server starts writing to it.
  std::filesystem::create_directories(dir_ / "mail");
  std::vector<std::string> argv{PythonWithAiosmtpd(), SupportFile("smtp_server.py")};
  if (tls.mode != TSmtpTlsMode::None) {
    argv.insert(argv.end(),
                {tls.mode == TSmtpTlsMode::StartTls ? "--starttls" : "--tls", tls.cert, tls.key});
  }
  // The arguments go in this order: the TLS mode with its certificate and key, the port, the mail
  // folder, then a user and password only when a user is given.
  argv.insert(argv.end(), {std::to_string(port_.Port()), dir_ / "mail"});
  if (!user.empty()) {
    argv.push_back(user);
    argv.push_back(password);
  }
  process_ = std::make_unique<TChildProcess>(argv, dir_ / "server.log");
  // Waits until the port accepts connections, so a test can connect as soon as the constructor
  // returns.
  process_->WaitForPort(port_.Port());
}

TSmtpServer::~TSmtpServer() { process_.reset(); }

std::vector<TSmtpServer::TReceived> TSmtpServer::Received() const {
  std::vector<TReceived> messages;
  for (int n = 1;; ++n) {
    char base[16];
    // The fourth message uses the base name "0004", stored as 0004.env and 0004.eml.
    std::snprintf(base, sizeof base, "%04d", n);
    const std::string path = dir_ / ("mail/" + std::string(base));
    // Stops at the first missing .eml, so any messages numbered after a gap are not read.
    if (!FileExists(path + ".eml")) break;
    TReceived message;
    std::istringstream envelope(ReadFileText(path + ".env"));
    for (std::string line; std::getline(envelope, line);) message.envelope.push_back(line);
    message.data = ReadFileText(path + ".eml");
    messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace tarnwell::test

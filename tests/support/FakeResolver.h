#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace tarnwell::test {

// A name server on 127.0.0.1 (UDP) driven by the event loop the client waits in. It gives every
// question the same answer, or answers from a zone; a silent one reads the questions and drops
// them. While it lives the host lookups of the program ask it instead of the system's name
// servers.
class TFakeResolver {
 public:
  enum class TAnswer {
    Silent,
    // 127.0.0.1 for A questions, no addresses for the others.
    Loopback,
    // The name exists but has no addresses.
    NoAddresses,
    NoSuchName,
    ServerFailure,
    FormatError,
  };

  // Names with their IPv4 addresses (A questions), and IPv4 addresses with their host names
  // (PTR questions), answered as written; any other name does not exist. Questions ignore
  // letter case.
  struct TZone {
    std::map<std::string, std::string> Addresses;
    std::map<std::string, std::string> HostNames;
  };

  explicit TFakeResolver(TAnswer answer);
  // Answers from `zone` alone: the lookups leave the hosts file out meanwhile.
  explicit TFakeResolver(TZone zone);
  ~TFakeResolver();
  TFakeResolver(const TFakeResolver&) = delete;
  TFakeResolver& operator=(const TFakeResolver&) = delete;

  // How many questions arrived.
  [[nodiscard]] int Questions() const { return questions_; }

  // Told the name of each question before it is answered.
  std::function<void(const std::string& name)> OnQuestion;

 private:
  void Listen(bool hostsFile);
  void Answer();
  // The code and the answer record (empty for none) of a question from the zone.
  void FromZone(const std::string& name, unsigned type, unsigned& code,
                std::vector<unsigned char>& record) const;

  TAnswer answer_;
  std::optional<TZone> zone_;
  int fd_ = -1;
  std::unique_ptr<TFdWatch> watch_;
  int questions_ = 0;
};

}  // namespace tarnwell::test

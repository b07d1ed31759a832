/*
 * Resolves host names, and addresses back to names, with c-ares while the event loop keeps
 * running. Start and StartReverse first answer what needs no server: numeric text, empty names and
 * names under "invalid". Otherwise Open builds a TRun holding a fresh channel whose socket-state
 * callback adds, changes and removes loop watches. Socket readiness (OnSocket) and the shared
 * timer (OnTimer) drive ares_process_fd, and each step ends in Settle. Settle either rearms the
 * timer from ares_timeout or destroys the finished run and calls the owner's callback. Each object
 * holds at most one run; starting another, or Cancel, destroys it without a callback.
 */
#include "platform/HostLookup.h"

#include <ares.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "platform/SocketErrors.h"

namespace tarnwell {

namespace {

// Shared by every THostLookup in the process and read only when a channel is opened, so a change
// affects later lookups only.
std::string& Servers() {
  static std::string servers;
  return servers;
}

bool& HostsFileUsed() {
  static bool used = true;
  return used;
}

// The Windows Sockets code for a resolver status, as the system's getaddrinfo failures map.
int SocketErrorFromResolver(int status) {
  // ARES_ENOTFOUND and any status not listed here become wsaHostNotFound.
  switch (status) {
    case ARES_ENODATA: return wsaNoData;
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_ETIMEOUT:
    case ARES_ECONNREFUSED: return wsaTryAgain;
    case ARES_EFORMERR:
    case ARES_ENOTIMP:
    case ARES_EBADRESP: return wsaNoRecovery;
    case ARES_ENOMEM: return SocketErrorFromErrno(ENOMEM);
    default: return wsaHostNotFound;
  }
}

// Names under "invalid" never exist (RFC 6761), so no name server is asked about them.
bool IsInvalidName(std::string_view name) {
  // A single trailing dot is dropped. The last label must be exactly "invalid", compared without
  // case by lowercasing ASCII letters, so "Host.INVALID." matches and "notinvalid" does not.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  constexpr std::string_view kSuffix = "invalid";
  if (name.size() < kSuffix.size()) return false;
  const size_t start = name.size() - kSuffix.size();
  if (start > 0 && name[start - 1] != '.') return false;
  for (size_t i = 0; i < kSuffix.size(); ++i)
    if ((name[start + i] | 0x20) != kSuffix[i]) return false;
  return true;
}

// Numeric addresses in every form the system accepts, without asking the resolver.
bool NumericAddresses(const std::string& name, std::vector<sockaddr_storage>& addresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICHOST makes getaddrinfo parse only, so no name server is asked.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
  for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    sockaddr_storage storage{};
    std::memcpy(&storage, ai->ai_addr, ai->ai_addrlen);
    addresses.push_back(storage);
  }
  ::freeaddrinfo(found);
  return !addresses.empty();
}

// Marks each resolver socket close-on-exec so that programs started by this process do not inherit
// it.
int CloseOnExec(int fd, int, void*) {
  const int flags = ::fcntl(fd, F_GETFD);
  return flags < 0 ? -1 : ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace

// One lookup in flight: its resolver channel and the watches of the channel's sockets.
struct THostLookup::TRun {
  TRun(THostLookup& owner, TDone done) : owner(owner), done(std::move(done)) {}
  TRun(THostLookup& owner, TNameDone done) : owner(owner), nameDone(std::move(done)) {}

  // cancelled is set before ares_destroy so the answer callbacks it triggers leave code and
  // finished alone; watches still held afterwards are removed, and the shared timer is disarmed.
  ~TRun() {
    // Destroying the channel reports its closed sockets and a cancelled answer, both ignored.
    cancelled = true;
    if (channel) ares_destroy(channel);
    for (const auto& [fd, watch] : watches) owner.loop_.Unwatch(watch);
    owner.loop_.SetTimer(owner.timer_, 0, false);
  }

  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  // c-ares calls this when its interest in a socket changes: no events removes the watch, a known
  // socket gets new events, and a new socket gets a watch that routes readiness to OnSocket.
  static void OnSocketState(void* data, ares_socket_t fd, int readable, int writable) {
    auto* run = static_cast<TRun*>(data);
    const unsigned events =
        (readable ? TEventLoop::evRead : 0u) | (writable ? TEventLoop::evWrite : 0u);
    const auto it = run->watches.find(fd);
    if (events == 0) {
      if (it == run->watches.end()) return;
      run->owner.loop_.Unwatch(it->second);
      run->watches.erase(it);
    } else if (it != run->watches.end()) {
      run->owner.loop_.SetWatchEvents(it->second, events);
    } else {
      THostLookup* owner = &run->owner;
      run->watches[fd] = owner->loop_.Watch(
          fd, events, [owner, fd](unsigned ready) { owner->OnSocket(fd, ready); });
    }
  }

  // Only IPv4 and IPv6 addresses are kept, and a success with none left becomes wsaNoData; the
  // result is freed even for a cancelled run.
  static void OnAnswer(void* data, int status, int, ares_addrinfo* result) {
    auto* run = static_cast<TRun*>(data);
    if (!run->cancelled) {
      run->finished = true;
      if (status != ARES_SUCCESS) {
        run->code = SocketErrorFromResolver(status);
      } else {
        for (const ares_addrinfo_node* node = result ? result->nodes : nullptr; node;
             node = node->ai_next) {
          if (node->ai_family != AF_INET && node->ai_family != AF_INET6) continue;
          sockaddr_storage storage{};
          std::memcpy(&storage, node->ai_addr, node->ai_addrlen);
          run->addresses.push_back(storage);
        }
        if (run->addresses.empty()) run->code = wsaNoData;
      }
    }
    if (result) ares_freeaddrinfo(result);
  }

  static void OnName(void* data, int status, int, char* node, char*) {
    auto* run = static_cast<TRun*>(data);
    if (run->cancelled) return;
    run->finished = true;
    // A success that carries no name is reported as not found.
    if (status != ARES_SUCCESS || !node || !*node)
      run->code = SocketErrorFromResolver(status == ARES_SUCCESS ? ARES_ENOTFOUND : status);
    else
      run->host = node;
  }

  THostLookup& owner;
  ares_channel channel = nullptr;
  // Resolver socket to the loop's watch for it.
  std::map<ares_socket_t, int> watches;
  TDone done;
  // The constructor sets only one of done and nameDone; Settle picks the callback by whether
  // nameDone is set.
  TNameDone nameDone;
  bool cancelled = false;
  // Set by an answer callback or by a failed Open; Settle hands the result over only then.
  bool finished = false;
  int code = 0;
  std::vector<sockaddr_storage> addresses;
  std::string host;
};

THostLookup::THostLookup(TEventLoop& loop)
    : loop_(loop), timer_(loop_.CreateTimer([this] { OnTimer(); })) {}

THostLookup::~THostLookup() {
  Cancel();
  loop_.DestroyTimer(timer_);
}

void THostLookup::SetServers(std::string servers, bool hostsFile) {
  Servers() = std::move(servers);
  HostsFileUsed() = hostsFile;
}

void THostLookup::Cancel() { run_.reset(); }

bool THostLookup::Open(std::unique_ptr<TRun> starting) {
  // The library is initialised once, at the first lookup; its status is kept and checked by every
  // Open.
  static const int initialised = ares_library_init(ARES_LIB_INIT_ALL);
  // The run is installed before its channel exists so that a failure can be settled by the same
  // path as a finished lookup.
  run_ = std::move(starting);
  TRun* run = run_.get();
  ares_options options{};
  options.sock_state_cb = &TRun::OnSocketState;
  options.sock_state_cb_data = run;
  // getaddrinfo's own defaults, so a silent name server is given up as soon as it was before.
  options.timeout = 5000;
  options.tries = 2;
  int mask = ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES;
  char dnsOnly[] = "b";
  if (!HostsFileUsed()) {
    // The lookups string "b" limits c-ares to DNS, leaving the hosts file out.
    options.lookups = dnsOnly;
    mask |= ARES_OPT_LOOKUPS;
  }
  int status = initialised;
  if (status == ARES_SUCCESS) status = ares_init_options(&run->channel, &options, mask);
  if (status == ARES_SUCCESS && !Servers().empty())
    status = ares_set_servers_ports_csv(run->channel, Servers().c_str());
  if (status != ARES_SUCCESS) {
    run->finished = true;
    run->code = SocketErrorFromResolver(status);
    // Settle finds the run finished, destroys it and calls the owner back, all before Open returns
    // false.
    Settle();
    return false;
  }
  ares_set_socket_configure_callback(run->channel, CloseOnExec, nullptr);
  return true;
}

void THostLookup::Start(const std::string& name, TDone done) {
  Cancel();
  std::vector<sockaddr_storage> numeric;
  if (NumericAddresses(name, numeric)) {
    done(0, std::move(numeric));
    return;
  }
  if (name.empty() || IsInvalidName(name)) {
    done(wsaHostNotFound, {});
    return;
  }
  // After a failed Open the callback has already run, so nothing is left to do.
  if (!Open(std::make_unique<TRun>(*this, std::move(done)))) return;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ares_getaddrinfo(run_->channel, name.c_str(), nullptr, &hints, &TRun::OnAnswer, run_.get());
  // c-ares may answer at once, from the hosts file for example, so Settle runs straight away to
  // deliver that answer or arm the timer.
  Settle();
}

void THostLookup::StartReverse(const std::string& address, TNameDone done) {
  Cancel();
  std::vector<sockaddr_storage> numeric;
  if (!NumericAddresses(address, numeric)) {
    done(wsaHostNotFound, {});
    return;
  }
  if (!Open(std::make_unique<TRun>(*this, std::move(done)))) return;
  // Only the first parsed address is asked about, and its family picks the length of the socket
  // address.
  const sockaddr_storage& target = numeric.front();
  const auto length = static_cast<ares_socklen_t>(
      target.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
  ares_getnameinfo(run_->channel, reinterpret_cast<const sockaddr*>(&target), length,
                   ARES_NI_LOOKUPHOST | ARES_NI_NAMEREQD, &TRun::OnName, run_.get());
  Settle();
}

void THostLookup::OnSocket(int fd, unsigned events) {
  if (!run_) return;
  // An error is handed to c-ares as readability, so its read sees the failure.
  const bool readable = (events & (TEventLoop::evRead | TEventLoop::evError)) != 0;
  const bool writable = (events & TEventLoop::evWrite) != 0;
  ares_process_fd(run_->channel, readable ? fd : ARES_SOCKET_BAD, writable ? fd : ARES_SOCKET_BAD);
  Settle();
}

void THostLookup::OnTimer() {
  if (!run_) return;
  // Disarmed first; Settle rearms it if the lookup goes on.
  loop_.SetTimer(timer_, 0, false);
  ares_process_fd(run_->channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  Settle();
}

void THostLookup::Settle() {
  if (!run_->finished) {
    timeval wait{};
    if (ares_timeout(run_->channel, nullptr, &wait)) {
      // Microseconds are rounded up to whole milliseconds so the timer does not fire before
      // c-ares' deadline: 1 s and 1500 µs give 1002 ms.
      const auto ms = static_cast<uint32_t>(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
      loop_.SetTimer(timer_, ms, true);
    }
    return;
  }
  // The channel goes before the owner hears of it, since the owner may start the next lookup
  // or end this object.
  const TDone done = std::move(run_->done);
  const TNameDone nameDone = std::move(run_->nameDone);
  const int code = run_->code;
  std::vector<sockaddr_storage> addresses = std::move(run_->addresses);
  std::string host = std::move(run_->host);
  run_.reset();
  if (nameDone)
    nameDone(code, std::move(host));
  else
    done(code, std::move(addresses));
}

std::string FirstIPv4(const std::vector<sockaddr_storage>& addresses) {
  for (const sockaddr_storage& address : addresses) {
    if (address.ss_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text,
                sizeof text);
    return text;
  }
  return {};
}

}  // namespace tarnwell

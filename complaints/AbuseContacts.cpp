/*
 * Pulls complaint addresses out of WHOIS answers and builds the texts and role list the complaint
 * dialog shows. AbuseContactEntries reduces an answer to sorted, lower-cased, unique addresses,
 * and MergeAbuseContacts turns those into a candidate list plus a chosen position.
 * TAbuseContactLookup asks the configured server and follows at most one referral, merging both
 * answers. Stop may be called while Ask is blocked in a query; the shared stopped_ flag then makes
 * Ask return no entries instead of raising.
 */
#include "complaints/AbuseContacts.h"

#include <algorithm>

#include "message/QStrings.h"
#include "platform/Error.h"
#include "shell/LogFile.h"
#include "shell/Settings.h"

namespace tarnwell {

const char* const kNoAddressesFound = "No addresses were found.";

namespace {

// The text up to the first blank.
std::string FirstWord(std::string_view text) {
  // When there is no blank, npos makes substr keep the whole text.
  const size_t blank = text.find_first_of(" \t");
  return std::string(text.substr(0, blank));
}

// The address a line names, or empty.
std::string EntryOf(std::string_view line) {
  std::string word = LowerCase(FirstWord(line));
  if (IsValidAddress(word)) return word;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos ||
      LowerCase(line.substr(0, colon)).find("abuse") == std::string::npos)
    return {};
  word = LowerCase(FirstWord(Trim(line.substr(colon + 1))));
  return IsValidAddress(word) ? word : std::string();
}

// Sorting first lets std::unique drop every duplicate, not only neighbours.
void SortUnique(std::vector<std::string>& entries) {
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
}

}  // namespace

const std::vector<std::string>& RoleNames() {
  static const std::vector<std::string> names = {"abuse", "postmaster", "webmaster"};
  return names;
}

bool IsRoleName(std::string_view text) {
  const auto& names = RoleNames();
  return std::find(names.begin(), names.end(), text) != names.end();
}

std::vector<std::string> AbuseContactEntries(std::string_view answer) {
  std::vector<std::string> entries;
  for (const std::string& line : SplitTextLines(Trim(answer))) {
    std::string entry = EntryOf(Trim(line));
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  SortUnique(entries);
  return entries;
}

int MergeAbuseContacts(std::string_view domain, const std::vector<std::string>& entries,
                       std::vector<std::string>& candidates) {
  candidates = RoleNames();
  std::string chosen;
  for (const std::string& entry : entries) {
    if (!SameText(DomainPart(entry), domain) || !IsRoleName(UserPart(entry))) {
      candidates.insert(candidates.begin(), entry);
    } else if (chosen.empty()) {
      chosen = UserPart(entry);
    }
  }
  if (chosen.empty()) return 0;
  return static_cast<int>(std::find(candidates.begin(), candidates.end(), chosen) -
                          candidates.begin());
}

std::string AbuseContactsReport(std::string_view service, const std::vector<std::string>& entries) {
  std::string text(service);
  text += entries.size() == 1 ? " reports this complaint address:"
                              : " reports these complaint addresses:";
  text += "\r\r";
  for (const std::string& entry : entries) text += entry + "\r";
  return text;
}

std::string UnableToContact(std::string_view service) {
  return "Unable to contact " + std::string(service) + ".";
}

THostPort AbuseContactServer() {
  THostPort server;
  // If the default settings do not parse either, the default-constructed THostPort is returned.
  if (!ParseWhoisServer(Settings().WhoisServer, server))
    (void)ParseWhoisServer(TSettings().WhoisServer, server);
  return server;
}

TAbuseContactLookup::TAbuseContactLookup(THostPort server) : server_(std::move(server)) {
  whois_.SetLog(&ProgramLog());
}

std::vector<std::string> TAbuseContactLookup::Ask(std::string_view domain) {
  // Reset on each question so a Stop from an earlier question does not empty this one.
  stopped_ = false;
  std::string answer;
  try {
    answer = whois_.Query(server_.host, server_.port, domain);
  } catch (const std::exception& error) {
    // An abort caused by Stop surfaces as an exception; it is not reported as a failure.
    if (stopped_) return {};
    ProgramLog().Add("WHOIS: " + std::string(error.what()));
    throw TError(UnableToContact(ServiceName()));
  }
  std::vector<std::string> entries = AbuseContactEntries(answer);
  const std::optional<THostPort> referral = WhoisReferral(answer);
  // The referral is skipped when it points back at the server just asked, so the same server is
  // never queried twice.
  if (referral && !stopped_ &&
      !(SameText(referral->host, server_.host) && referral->port == server_.port)) {
    try {
      const std::vector<std::string> referred =
          AbuseContactEntries(whois_.Query(referral->host, referral->port, domain));
      entries.insert(entries.end(), referred.begin(), referred.end());
      SortUnique(entries);
    } catch (const std::exception& error) {
      // A failing referred server is only logged; the first server's entries are kept.
      ProgramLog().Add("WHOIS: " + std::string(error.what()));
    }
  }
  if (stopped_) return {};
  return entries;
}

void TAbuseContactLookup::Stop() {
  // The flag is set before the abort so that Ask, woken by the aborted query, already sees it.
  stopped_ = true;
  whois_.Abort(true);
}

}  // namespace tarnwell

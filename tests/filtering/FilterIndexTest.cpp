// The filter list finds the deciding filter through its index. These tests hold it against the
// classification as specified, written here as a plain loop over the filters in list order with
// a context made straight from the message: random filter lists of every kind, condition,
// option and action against random messages, and the list changed in every way it can be
// between messages.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "filtering/AutoReply.h"
#include "filtering/Countries.h"
#include "filtering/FilterList.h"
#include "filtering/PatternIndex.h"
#include "message/Base64.h"
#include "message/DomainLists.h"
#include "message/Headers.h"
#include "message/MIME.h"
#include "message/MessageText.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "platform/Files.h"
#include "shell/ProgramFolders.h"
#include "tests/filtering/FilterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace tarnwell {
namespace {

struct TOutcome {
  bool matched = false;
  uint8_t status = msChecked;
  int decider = -1;  // the deciding filter's place in the list; −2 for the not-a-friend filter
  std::string reason;

  // The defaulted comparison checks all four fields, so a right status given by the wrong filter,
  // or a reason that differs, still fails.
  bool operator==(const TOutcome&) const = default;
};

// gtest prints outcomes with this when ASSERT_EQ fails; status goes out as an int because a
// uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& out, const TOutcome& outcome) {
  return out << "{matched " << outcome.matched << ", status " << int(outcome.status) << ", filter "
             << outcome.decider << ", reason '" << outcome.reason << "'}";
}

// Classification as specified, trying every filter in list order. It works on copies of the
// list's filters, so that what matching writes into them (a country filter's country, a
// header filter's dropped option, hit counts) can be compared with what the list's own did.
class TPlainClassifier {
 public:
  // Called after every change of the list and before each Compare, so that the oracle's filters
  // line up with the list's index for index; copies from an earlier list are dropped first.
  void Take(const TFilterList& list) {
    filters_.clear();
    for (int i = 0; i < list.Count(); ++i) filters_.push_back(list.Filter(i)->Clone());
  }
  // The index must lie below the count at the last Take; nothing here checks it.
  [[nodiscard]] const TFilter& Filter(int i) const { return *filters_[static_cast<size_t>(i)]; }

  // The steps of a classification: body texts when text filters are on, then the check-first
  // filters, then either the friends-only search or three passes by action, and last the status,
  // hit count and reason of the deciding filter.
  TOutcome Classify(TEmail& message, const TLandInfo* countries,
                    const std::vector<std::string>& users,
                    const std::vector<std::string>& domains) {
    // Reads the same global settings the list reads, which the fixture's TTestSettings changes
    // between seeds.
    const TSettings& settings = Settings();
    TEvaluationContext context;
    context.SetMessage(&message);
    context.OwnUserNames = &users;
    context.OwnDomainNames = &domains;
    context.Countries = countries;
    // Body texts are made only when text filters are active. A body that fails to decode, or whose
    // decoder throws, leaves `decoded` false, and the raw text then serves as the decoded one too.
    if (settings.TextFiltersActive()) {
      std::vector<std::string> lines = message.Body;
      TDeMIME decoder;
      decoder.SetConvertHtml(true);
      bool decoded = false;
      try {
        decoded = decoder.DecodeBody(message.Headers, lines);
      } catch (...) {
      }
      const std::string raw = JoinLines(message.Body);
      context.SetBodyTexts(raw, decoded ? JoinLines(lines) : raw);
    }
    // Bit k of ActiveFilters enables kind k. With the value 0xFE that RandomSettings mostly sets,
    // kinds 1 to 7 take part and kind 0 does not.
    const uint8_t active = settings.ActiveFilters;
    TOutcome outcome;
    // Only filters with foCheckFirst are tried here, in list order, whatever their kind or the
    // active bits. A first match that looks for the auto-reply header ends the classification as a
    // bounce; any other first match ends only this loop, and the passes follow as usual.
    for (size_t i = 0; i < filters_.size(); ++i) {
      if (!filters_[i]->HasOption(foCheckFirst) || !Matches(i, message, context)) continue;
      // Returns before the hit counting below, so a bounce adds no hit to the filter that found
      // it.
      if (filters_[i]->Text1() == kAutoReplyHeader)
        return TOutcome{true, msBounce, static_cast<int>(i), filters_[i]->Description()};
      break;
    }
    // Points at the deciding filter: one of the copies, or notAFriend_ when no friend matches in
    // friends-only mode.
    TFilter* current = nullptr;
    // In friends-only mode the action and the active bits play no part: the first friend filter
    // that matches decides. Only the low three bits of Kind are compared, so a kind code above 7
    // that shares them also counts as a friend.
    if (settings.AcceptFriendsOnly) {
      for (size_t i = 0; i < filters_.size() && !current; ++i)
        if ((filters_[i]->Kind & 7) == fkFriend && Matches(i, message, context)) {
          current = filters_[i].get();
          outcome.decider = static_cast<int>(i);
        }
      if (!current) {
        current = &notAFriend_;
        outcome.decider = -2;
      }
    } else {
      // Pass 0 takes accept filters, pass 1 the three kill actions and pass 2 mark filters. Any
      // other action value belongs to no pass, so such a filter never decides here.
      const auto inPass = [](int pass, uint8_t action) {
        return pass == 0   ? action == acAccept
               : pass == 1 ? action >= acKill && action <= acKillAfterErrorMessage
                           : action == acMark;
      };
      // Passes run in order until one finds a filter, and within a pass list order decides. For a
      // list [mark 'offer', kill 'offer', friend ann], a message from ann about an offer is
      // decided in pass 0 by the friend, although both subject filters match it too.
      for (int pass = 0; pass < 3 && !current; ++pass) {
        for (size_t i = 0; i < filters_.size(); ++i) {
          const TFilter& filter = *filters_[i];
          // Kind > 7 is tested before the shift, so the shift never passes the eight bits of
          // `active`.
          if (!inPass(pass, filter.Action) || filter.Kind > 7 || !((active >> filter.Kind) & 1u))
            continue;
          bool matched = false;
          // A filter that throws counts as not matching and the search goes on, as the list is
          // expected to do.
          try {
            matched = Matches(i, message, context);
          } catch (...) {
          }
          if (matched) {
            current = filters_[i].get();
            outcome.decider = static_cast<int>(i);
            break;
          }
        }
      }
    }
    // With no deciding filter the outcome stays as default-made: not matched, status msChecked,
    // place −1, no reason.
    if (!current) return outcome;
    outcome.matched = true;
    // Only an accept by a friend filter gives msFriend; any other accept gives msChecked, and an
    // action outside the listed cases leaves msChecked.
    switch (current->Action) {
      case acAccept: outcome.status = current->Kind == fkFriend ? msFriend : msChecked; break;
      case acMark: outcome.status = msPossibleSpam; break;
      case acKill:
      case acKillAfterComplaint:
      case acKillAfterErrorMessage: outcome.status = msSpam; break;
      default: break;
    }
    // Only these four kinds count hits, so a friend or country filter that decides keeps its
    // count.
    const uint8_t kind = current->Kind;
    if (kind == fkSender || kind == fkSubject || kind == fkText || kind == fkHeader)
      ++current->Hits;
    // The description is read after matching, so a country filter reports the country that Matches
    // wrote into its text.
    outcome.reason = current->Description();
    return outcome;
  }

 private:
  // A country filter looks up the table as specified: for each host of the Received lines and
  // then of From, each blocked country in table order.
  bool Matches(size_t i, TEmail& message, const TEvaluationContext& context) {
    // Only a filter whose dynamic type is exactly TCountryFilter takes the table loop; every
    // other, including any class derived from it, uses its own Matches.
    TFilter& filter = *filters_[i];
    if (typeid(filter) != typeid(TCountryFilter)) return filter.Matches(message, context);
    // Without a country table a country filter never matches.
    if (!context.Countries) return false;
    const TLandInfo& table = *context.Countries;
    // The first blocked row that a host ends with returns at once. With the fixture's table,
    // "x.cn" ends with ".cn", while "sub.x.cn.net" only ends with ".net"; the row with an empty
    // code gives the suffix ".", which only the host "." ends with.
    for (const int n : {14, 8})
      for (const std::string& domain : context.Domains(n))
        for (int c = 0; c < table.Count(); ++c) {
          const std::string suffix = "." + table.Code(c);
          // Only CaseMatters 1 uses EndsWith; the values 0 and 2 both use EndsWithText.
          if (table.IsBlocked(c) &&
              (filter.CaseMatters == 1 ? EndsWith(domain, suffix) : EndsWithText(domain, suffix))) {
            // The country's name goes into Text1, which Compare holds against the list's own
            // filter after each message.
            filter.SetText1(table.Name(c));
            return true;
          }
        }
    return false;
  }

  std::vector<std::unique_ptr<TFilter>> filters_;
  // Decides in friends-only mode when no friend matches; its place is reported as −2.
  TNotAFriend notAFriend_;
};

// Filters and messages drawn from small sets of users, hosts, words and header names, so that
// they meet often: in every letter case, with sub-domains, IPv4 literals, empty texts,
// repeated headers and the own names.
class TRandomMail {
 public:
  // Each seed replays the same filters, messages and changes, so a failure's trace names what to
  // run again.
  explicit TRandomMail(uint32_t seed) : random_(seed) {}

  template <size_t N>
  std::string Pick(const char* const (&list)[N]) {
    // Taken modulo N, so every entry can be drawn.
    return list[random_() % N];
  }
  // True for `percent` of the hundred residues: Chance(0) is never true, Chance(100) always.
  bool Chance(int percent) { return static_cast<int>(random_() % 100) < percent; }
  // Gives 0 to n − 1; n must be positive.
  uint32_t Below(uint32_t n) { return random_() % n; }

  std::string User() { return Pick(kUsers); }
  std::string Host() { return Pick(kHosts); }
  // Twelve shapes of address. Cases 6 to 8 fall to the plain form. Cases 3 and 11 hold no '@',
  // case 4 has an IPv4 literal as its domain, and case 5 is empty half the time.
  std::string Address() {
    const std::string address = User() + "@" + Host();
    switch (Below(12)) {
      case 9: return Chance(50) ? "SMTP:" + address : "SMTP: " + User();
      case 10: return "\"quoted\"@" + Host() + " (x)";
      case 11: return User() + " " + Host();
      case 0: return "Ann Doe <" + address + ">";
      case 1: return "<" + address + ">";
      case 2: return "\"Doe, Jo\" <" + address + ">";
      case 3: return User();
      case 4: return User() + "@[" + Pick(kIPs) + "]";
      case 5: return Chance(50) ? std::string() : "(comment) " + address;
      default: return address;
    }
  }
  // One to three addresses, comma-separated.
  std::string Addresses() {
    std::string list = Address();
    for (uint32_t n = Below(3); n > 0; --n) list += ", " + Address();
    return list;
  }
  // From none to `most` words; since one entry of kWords holds a blank, a text can hold more words
  // than drawn.
  std::string Words(size_t most) {
    std::string text;
    for (size_t n = Below(static_cast<uint32_t>(most + 1)); n > 0; --n)
      text += (text.empty() ? "" : " ") + Pick(kWords);
    return text;
  }
  // A pattern for a condition on `kind`'s texts: mostly what messages hold, in some case.
  std::string Pattern(uint8_t kind) {
    // About one pattern in twelve is empty.
    if (Chance(8)) return "";
    switch (kind) {
      case fkSender: return Chance(50) ? User() : Host();
      case fkFriend: return Host();
      default: break;
    }
    switch (Below(6)) {
      case 0: return User();
      case 1: return Host();
      case 2: return User() + "@" + Host();
      case 3: return Pick(kIPs);
      default: return Words(2);
    }
  }

  // A new filter for `list`: often one of its filters again, the same or with one thing
  // changed, as filter updates bring them.
  std::unique_ptr<TFilter> Filter(const TFilterList& list) {
    // A new filter unless the list is empty or 65% of the time. Otherwise a clone of a listed
    // filter, with at most one field changed (case 7 changes none), a fresh action from 0 to 5 and
    // no hits, so both classifiers start its count at zero.
    if (list.Count() == 0 || !Chance(35)) return NewFilter();
    std::unique_ptr<TFilter> filter = list.Filter(static_cast<int>(Below(list.Count())))->Clone();
    switch (Below(8)) {
      case 0: filter->CaseMatters = static_cast<uint8_t>(Below(3)); break;
      case 1: filter->Options ^= foCheckFirst; break;
      case 2:
        filter->SetText1(Chance(50) ? UpperCase(filter->Text1()) : LowerCase(filter->Text1()));
        break;
      case 3:
        filter->SetText2(Chance(50) ? UpperCase(filter->Text2()) : filter->Text2() + ".");
        break;
      // Toggles one Headers bit: half the time bit 19, else any of bits 0 to 20.
      case 4: filter->Headers ^= 1u << (Chance(50) ? 19 : Below(21)); break;
      // Gives the condition codes 0 to 18; codes 19 to 21 come only from NewFilter's condition
      // draw, 3% of the time.
      case 5: filter->Condition1 = static_cast<uint8_t>(Below(19)); break;
      // Flips one of the low five option bits, which can set or clear foCheckFirst as well.
      case 6: filter->Options ^= static_cast<uint8_t>(1u << Below(5)); break;
      default: break;
    }
    filter->Action = static_cast<uint8_t>(Below(6));
    filter->Hits = 0;
    return filter;
  }

  std::unique_ptr<TFilter> NewFilter() {
    // fkHeader is listed twice, so header filters are drawn twice as often as each other kind.
    static const uint8_t kKinds[] = {fkSender, fkFriend, fkSubject, fkText, fkHeader, fkHeader};
    uint8_t kind = Chance(6) ? uint8_t{fkCountry} : kKinds[Below(6)];
    std::unique_ptr<TFilter> filter = CreateFilterOfKind(kind);
    // In 2% of filters the record's class and its kind code disagree; the kinds 9 and 11 lie above
    // 7, so the passes skip them. `kind` is updated too, so the steps below treat the filter by
    // its new code.
    if (Chance(2)) {
      // Records no kind's class makes, or a class under another kind's code.
      filter = Chance(50) ? std::make_unique<TFilter>() : CreateFilterOfKind(fkSubject);
      static const uint8_t kOdd[] = {0, 1, fkHeader, 9, 11};
      filter->Kind = kind = kOdd[Below(5)];
    }
    const auto condition = [this] {
      // A condition code from 19 to 21 3% of the time, else one from 0 to 18.
      return static_cast<uint8_t>(Chance(3) ? 19 + Below(3) : Below(19));
    };
    // Fields a kind does not read are mostly left as made.
    filter->Condition1 = condition();
    if (Chance(30)) filter->Condition1 = cnNone;
    if (kind == fkSender || Chance(20)) filter->Condition2 = condition();
    filter->SetText1(Pattern(kind));
    if (kind == fkSender || kind == fkFriend || kind == fkHeader || Chance(20))
      filter->SetText2(Pattern(kind));
    filter->CaseMatters = static_cast<uint8_t>(Chance(10) ? 2 : Below(2));
    if (kind == fkHeader || Chance(20)) filter->Options = static_cast<uint8_t>(Below(32));
    // foCheckFirst is cleared after the random options and set again only 5% of the time, so few
    // filters are tried first.
    filter->Options &= static_cast<uint8_t>(~foCheckFirst);
    if (Chance(5)) filter->Options |= foCheckFirst;
    if (Chance(3)) filter->Options |= foRemove;
    // Action 6 is drawn 3% of the time; it belongs to no pass of the oracle, so such filters never
    // decide.
    filter->Action = static_cast<uint8_t>(Chance(3) ? 6 : Below(6));
    if (kind == fkSender || Chance(20))
      filter->Headers = Chance(40) ? Below(1u << 21) : filter->Headers | (1u << Below(21));
    // Update numbers 0 to 3; DeleteUpdate in the change test removes 1 to 3.
    filter->UpdateNumber = static_cast<int32_t>(Below(4));
    switch (kind) {
      // Friend filters always get a user as Text1, in place of the pattern drawn above; their
      // condition is equals half the time, none a quarter and any other a quarter, and 80% of them
      // accept.
      case fkFriend:
        filter->Condition1 = Chance(50)   ? uint8_t{cnEquals}
                             : Chance(50) ? uint8_t{cnNone}
                                          : condition();
        filter->SetText1(User());
        if (Chance(30)) filter->Headers |= 1u << 19;
        filter->Action = Chance(80) ? uint8_t{acAccept} : filter->Action;
        break;
      case fkText:
        // Set 20% of the time and then replaced by a word 40% of the time, so about 12% of text
        // filters (0.2 × 0.6) look for the auto-reply header.
        if (Chance(20)) filter->SetText1(kAutoReplyHeader);
        if (Chance(40)) filter->SetText1(Pick(kWords));
        break;
      case fkHeader: {
        // Header names include a lower-case duplicate, a padded " From ", a name holding a colon,
        // an empty name and one no message has.
        filter->SetText1(Pick(kHeaderNames));
        if (Chance(20)) filter->Condition1 = Chance(50) ? cnPresent : cnMissing;
        // No header number for three filters in four, else one of 1 to 21.
        filter->HeaderNumber = static_cast<uint8_t>(Chance(25) ? 1 + Below(21) : 0);
        if (Chance(15)) filter->SetText2("$USER");
        break;
      }
      default: break;
    }
    // An origin from 0 to 3.
    filter->Origin = static_cast<uint8_t>(Below(4));
    return filter;
  }

  // The header lines are drawn, then shuffled; the content headers of an encoded body go after the
  // shuffle; a blank line separates headers and body.
  std::string Message() {
    std::vector<std::string> headers;
    const auto add = [&](const std::string& line) { headers.push_back(line); };
    if (Chance(90)) add("From: " + Address());
    if (Chance(80)) add("To: " + Addresses());
    if (Chance(25)) add("Cc: " + Addresses());
    if (Chance(30)) add("Reply-To: " + Address());
    if (Chance(30)) add("Return-Path: <" + User() + "@" + Host() + ">");
    for (const char* name : {"Sender", "Errors-To", "Delivered-To", "X-Complain-To", "Comments"})
      if (Chance(12)) add(std::string(name) + ": " + Address());
    // From none to three Received lines, each naming three hosts and an IP literal; country
    // filters read these hosts before those of From.
    for (uint32_t n = Below(4); n > 0; --n)
      add("Received: from " + Host() + " (" + Host() + " [" + Pick(kIPs) + "]) by " + Host());
    if (Chance(85)) add("Subject: " + Words(3));
    // A second Subject and a second X-Mailer make repeated headers, and "x-mailer" differs from
    // "X-Mailer" only in case.
    if (Chance(10)) add("Subject: " + Words(2));
    if (Chance(40)) add(std::string(Chance(50) ? "X-Mailer" : "x-mailer") + ": " + Words(2));
    if (Chance(20)) add("X-Mailer: " + Words(1));
    if (Chance(50)) add("Message-Id: <" + std::to_string(Below(100)) + "@" + Host() + ">");
    if (Chance(10)) add("X:Y: " + Words(1));
    // The shuffle draws from the same engine, so the header order is part of what a seed replays.
    std::shuffle(headers.begin(), headers.end(), random_);
    // The body holds a line that ends in a blank, followed by an empty line.
    std::string body = Words(12) + "\n" + Words(6) + " \n\n" + Words(8) + "\n";
    // Added before the upper-casing and clearing below, so the marker can appear upper-cased or
    // vanish with the body.
    if (Chance(10)) body += std::string(kAutoReplyHeader) + ": 40000001\n";
    if (Chance(10)) body = UpperCase(body);
    if (Chance(5)) body.clear();
    // Case 0 encodes the body in base64, case 1 puts a quoted-printable prefix with a soft line
    // break before it, case 2 wraps it in a multipart/alternative with an HTML part; cases 3 to 5
    // leave it plain.
    switch (Below(6)) {
      case 0:
        headers.push_back("Content-Type: text/plain");
        headers.push_back("Content-Transfer-Encoding: base64");
        body = TBase64::Encode(body) + "\n";
        break;
      case 1:
        headers.push_back("Content-Type: text/plain");
        headers.push_back("Content-Transfer-Encoding: quoted-printable");
        body = "x=3D1 soft=\nbreak \"don't\" -- " + body;
        break;
      case 2:
        headers.push_back("Content-Type: multipart/alternative; boundary=\"b\"");
        body = "--b\nContent-Type: text/plain\n\n" + body + "--b\nContent-Type: text/html\n\n<p>" +
               Words(5) + " <b>" + Pick(kWords) + "</b></p>\n--b--\n";
        break;
      default: break;
    }
    std::string text;
    for (const std::string& line : headers) text += line + "\n";
    return text + "\n" + body;
  }

 private:
  // Users include an empty one, a number and three cases of one name.
  static constexpr const char* kUsers[] = {"ann",    "Ann", "ANN", "bob", "info",
                                           "promo7", "x",   "me",  "12",  ""};
  // Hosts include sub-domains, cases that differ, an IPv4 literal, "." and "sub.x.cn.net", which
  // holds ".cn" but does not end with it.
  static constexpr const char* kHosts[] = {
      "example.com", "mail.example.com", "EXAMPLE.com",  "ample.com",  "b.org",
      "x.cn",        "mail.y.RU",        "12345.com",    "123.45.com", "bbc.co.uk",
      "home.net",    "1.2.3.4",          "sub.x.cn.net", "."};
  static constexpr const char* kIPs[] = {"1.2.3.4", "10.0.0.1", "192.0.2.7", "300.1.1.1"};
  static constexpr const char* kWords[] = {"offer",      "Offer", "OFFER", "free", "win", "123",
                                           "free offer", "ann",   "don't", "-",    "x",   "b.org"};
  static constexpr const char* kHeaderNames[] = {
      "From",     "To",          "Cc",     "Subject",    "X-Mailer", "x-mailer",
      "Received", "Reply-To",    " From ", "Message-Id", "X:Y",      "",
      "Comments", "Return-Path", "Sender", "Errors-To",  "X-Unknown"};

  std::mt19937 random_;
};

class FilterIndexTest : public ::testing::Test {
 protected:
  // Each test gets a program folder with its own country table and domain lists. Loading a list
  // once writes the filter file with its system filters; `pristine` keeps those bytes.
  void SetUp() override {
    TProgramFolders::SetProgramFolder(dir.Path());
    // The table has rows for "co.uk" and "uk", a row for "com" and one with an empty code, so
    // suffix tests meet overlapping codes.
    test::WriteFileText(dir / "Countries.dat",
                        "cn,China=1\r\nru,Russian Federation=0\r\nuk,United Kingdom=1\r\n"
                        "co.uk,United Kingdom (commercial)=1\r\ncom,Commercial=0\r\n"
                        "net,Network=0\r\n,No code=0\r\n");
    LoadDomainLists(TProgramFolders::DataFolder());
    // The filter file of a new program folder, written once: a list loads it without writing.
    TFilterList list(file);
    list.Load(true);
    pristine = test::ReadFileText(file);
  }

  // A list of the system filters, and the filter file as a new program folder has it.
  std::unique_ptr<TFilterList> NewList() {
    // The file is rewritten first because earlier seeds' saves and reloads change it; with
    // AutoSave off, the list's changes below write nothing until Save.
    test::WriteFileText(file, pristine);
    auto list = std::make_unique<TFilterList>(file);
    list->AutoSave = false;
    list->Load(true);
    return list;
  }

  // Classifies `count` messages with the list and with the plain loop, and compares the
  // outcomes and what classification wrote into the filters.
  void Compare(TFilterList& list, TRandomMail& mail, int count, const std::string& trace) {
    for (int m = 0; m < count; ++m) {
      // Each message is parsed twice, so each classifier matches against a record of its own.
      const std::string text = mail.Message();
      auto message = test::Message(text);
      auto copy = test::Message(text);
      // The command reads the body from the message's text, an account from its lines.
      TEmail headersOnly;
      // Gives the offset where the body starts in `text`; the headers go into `headersOnly`.
      const size_t body = ParseMessageHeaders(text, headersOnly);
      // Odd messages go through ClassifyText with the body as a slice of the text, even ones
      // through Classify, so both entries are held to the same oracle.
      const TClassification result =
          m % 2 ? list.ClassifyText(headersOnly, std::string_view(text).substr(body))
                : list.Classify(*message);
      const TFilter* current = list.Current();
      TOutcome indexed{result.Matched, result.Status, -1, current ? current->Description() : ""};
      // A deciding filter that the list does not hold is reported as −2, the oracle's place for
      // the not-a-friend filter.
      if (current) indexed.decider = list.IndexOf(current) >= 0 ? list.IndexOf(current) : -2;
      // The oracle reads the list's own country table, so both see the same blocked countries.
      const TOutcome plain = oracle.Classify(*copy, list.Countries(), users, domains);
      ASSERT_EQ(indexed, plain) << trace << "\nmessage " << m << ":\n" << text << Dump(list);
      // Compared index by index, which holds only while the oracle took the list after its last
      // change. Hits, options and Text1 are what matching can write.
      for (int i = 0; i < list.Count(); ++i) {
        const TFilter& a = *list.Filter(i);
        const TFilter& b = oracle.Filter(i);
        ASSERT_TRUE(a.Hits == b.Hits && a.Options == b.Options && a.Text1() == b.Text1())
            << trace << "\nfilter " << i << " differs after message " << m << ":\n"
            << text << Dump(list);
      }
    }
  }

  static std::string Dump(const TFilterList& list) {
    std::ostringstream out;
    for (int i = 0; i < list.Count(); ++i) {
      const TFilter& f = *list.Filter(i);
      out << i << ": kind " << int(f.Kind) << " action " << int(f.Action) << " options "
          << int(f.Options) << " case " << int(f.CaseMatters) << " c1 " << int(f.Condition1) << " '"
          << f.Text1() << "' c2 " << int(f.Condition2) << " '" << f.Text2() << "' header "
          << int(f.HeaderNumber) << " headers " << f.Headers << "\n";
    }
    return out.str();
  }

  void RandomSettings(TRandomMail& mail) {
    // 70% of the time every kind bit but bit 0, else any byte, which can switch off kinds or text
    // filtering.
    settings.settings.ActiveFilters =
        mail.Chance(70) ? uint8_t{0xFE} : static_cast<uint8_t>(mail.Below(256));
    settings.settings.AcceptFriendsOnly = mail.Chance(15);
    users.clear();
    domains.clear();
    // None to two own names; each address is split into its user and domain parts.
    for (uint32_t n = mail.Below(3); n > 0; --n) {
      const std::string address = mail.User() + "@" + mail.Host();
      users.push_back(UserPart(address));
      domains.push_back(DomainPart(address));
    }
  }

  test::TTempDir dir;
  test::TTestSettings settings;
  std::string file = dir / "Filters.dat";
  std::string pristine;
  // Kept across seeds; Take replaces its filters each time.
  TPlainClassifier oracle;
  std::vector<std::string> users, domains;
};

TEST_F(FilterIndexTest, FindsWhatAPlainLoopOverTheFiltersFinds) {
  // 150 seeds; every tenth list gets 400 filters, others 0 to 59, each then classifying 40
  // messages.
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    TRandomMail mail(seed);
    const auto owned = NewList();
    TFilterList& list = *owned;
    const int count = seed % 10 == 0 ? 400 : static_cast<int>(mail.Below(60));
    for (int i = 0; i < count; ++i) list.Add(mail.Filter(list));
    RandomSettings(mail);
    // Own names go to the list before the oracle takes it; the oracle gets the same names in each
    // Classify.
    list.SetOwnNames(users, domains);
    oracle.Take(list);
    Compare(list, mail, 40, "seed " + std::to_string(seed));
    // An ASSERT in Compare only returns from Compare, so the loop stops here on the first failure.
    if (HasFatalFailure()) return;
  }
}

// Every way the list changes between messages: added, deleted, edited and reloaded filters,
// actions changed for many at once, an update deleted, another list's filters taken over,
// countries blocked, own names set.
TEST_F(FilterIndexTest, FollowsEveryChangeOfTheList) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    // Seeds offset by 1000, so these lists differ from the first test's.
    TRandomMail mail(1000 + seed);
    const auto owned = NewList();
    TFilterList& list = *owned;
    for (uint32_t i = mail.Below(40); i > 0; --i) list.Add(mail.Filter(list));
    RandomSettings(mail);
    list.SetOwnNames(users, domains);
    // Twelve rounds per list: one change, then eight messages through Compare.
    for (int round = 0; round < 12; ++round) {
      std::string change;
      // The index can be Count(), one past the last filter; the edited case goes on only when
      // Filter gives a filter.
      const auto someIndex = [&] { return static_cast<int>(mail.Below(list.Count() + 1)); };
      const auto someIndexes = [&](int percent) {
        std::vector<int> indexes;
        for (int i = 0; i < list.Count(); ++i)
          if (mail.Chance(percent)) indexes.push_back(i);
        return indexes;
      };
      switch (mail.Below(10)) {
        case 0:
          change = "added";
          for (uint32_t n = 1 + mail.Below(5); n > 0; --n) list.Add(mail.Filter(list));
          break;
        case 1:
          change = "deleted";
          list.Delete(someIndex());
          break;
        case 2: {
          change = "edited";
          const int index = someIndex();
          if (TFilter* filter = list.Filter(index)) {
            // A fresh filter's fields are copied onto the listed one while its kind and class
            // stay; FilterChanged then tells the list that the filter at `index` changed.
            const auto fresh = mail.NewFilter();
            filter->Condition1 = fresh->Condition1;
            filter->Condition2 = mail.Chance(50) ? fresh->Condition2 : filter->Condition2;
            if (mail.Chance(60)) filter->SetText1(fresh->Text1());
            if (mail.Chance(60)) filter->SetText2(fresh->Text2());
            filter->CaseMatters = fresh->CaseMatters;
            filter->Options = fresh->Options;
            filter->Action = fresh->Action;
            if (mail.Chance(30)) filter->Headers = fresh->Headers;
            if (mail.Chance(30)) filter->HeaderNumber = fresh->HeaderNumber;
            list.FilterChanged(index);
          }
          break;
        }
        case 3: {
          change = "actions set";
          TSubjectFilter model;
          // Only the model's action is set, with a value from 0 to 5.
          model.Action = static_cast<uint8_t>(mail.Below(6));
          list.SetActionOf(someIndexes(30), model);
          break;
        }
        case 4:
          change = "many deleted";
          list.DeleteMany(someIndexes(20));
          break;
        case 5:
          change = "update deleted";
          list.DeleteUpdate(static_cast<int32_t>(1 + mail.Below(3)));
          break;
        case 6:
          change = "reloaded";
          // Round trip through the file: Save writes the list, and Load(true) reads it back with
          // the system filters.
          list.Save();
          list.Load(true);
          break;
        case 7: {
          change = "taken over";
          // The update file is written by one list in its own scope and read by another with
          // Load(false); its filters are drawn from the main list's, so many repeat them.
          const std::string other = dir / "Update.dat";
          {
            TFilterList update(other);
            update.AutoSave = false;
            for (uint32_t n = mail.Below(8); n > 0; --n) update.Add(mail.Filter(list));
            update.Save();
          }
          TFilterList update(other);
          update.Load(false);
          for (auto& filter : update.TakeAll()) list.Add(std::move(filter));
          break;
        }
        case 8:
          change = "country blocked";
          // Skipped when the list has no table. Blocking or freeing a country changes what country
          // filters find, which the oracle reads through list.Countries().
          if (list.Countries())
            list.SetCountryBlocked(static_cast<int>(mail.Below(list.Countries()->Count())),
                                   mail.Chance(50));
          break;
        default:
          change = "own names";
          RandomSettings(mail);
          list.SetOwnNames(users, domains);
          break;
      }
      // Taken after every kind of change, so Compare's index-by-index checks line up.
      oracle.Take(list);
      Compare(list, mail, 8,
              "seed " + std::to_string(seed) + ", round " + std::to_string(round) + " (" + change +
                  ")");
      if (HasFatalFailure()) return;
    }
  }
}

// The evaluation context reads the message's lists when first asked for, shares what it can
// between them and keeps them until the next message: each must be what the headers give.
TEST_F(FilterIndexTest, TheContextGivesWhatTheHeadersGive) {
  // One context serves all 400 messages, so lists kept from the previous message would show up as
  // differences.
  TRandomMail mail(77);
  TEvaluationContext context;
  for (int m = 0; m < 400; ++m) {
    const std::string text = mail.Message();
    SCOPED_TRACE(text);
    auto message = test::Message(text);
    const THeaders& headers = message->Headers;
    context.SetMessage(message.get());
    // Asked in a different order for each message, so that no list relies on another made
    // before it.
    std::vector<int> numbers;
    for (int n = 1; n <= 20; ++n) numbers.push_back(n);
    // The shuffle is seeded by the message's number, so each message asks in its own order and
    // every failure can be replayed.
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(static_cast<uint32_t>(m)));
    for (const int n : numbers) {
      std::vector<std::string> addresses, domains;
      // Only numbers whose bit is set in AddressHeaders give addresses; for the others both lists
      // must be empty.
      if ((AddressHeaders >> n) & 1u) headers.StdValues(n, addresses, true);
      for (const std::string& entry : addresses) domains.push_back(DomainPart(AddressOf(entry)));
      // Odd messages ask for domains before addresses and even ones after, so neither list may
      // rely on the other having been made.
      if (m % 2) {
        ASSERT_EQ(context.Domains(n), domains) << n;
      }
      ASSERT_EQ(context.Addresses(n), addresses) << n;
      ASSERT_EQ(context.Domains(n), domains) << n;
      ASSERT_EQ(context.UserOf(n), UserPart(AddressOf(headers.ValueOf(THeaders::StdName(n)))));
      // IPv4 literals never count. Starts-with-number looks at the domain's first character;
      // numeric and mostly-numbers look at the domain without its last label. "12345.com" becomes
      // "12345", all digits; "123.45.com" becomes "123.45", whose dot keeps it from being all
      // digits.
      for (const uint8_t condition : {cnStartsWithNumber, cnMostlyNumbers, cnNumeric}) {
        bool holds = false;
        for (const std::string& domain : domains) {
          if (IsIPv4(domain)) continue;
          const std::string name = condition == cnStartsWithNumber ? domain : DropLastLabel(domain);
          holds |= condition == cnStartsWithNumber
                       ? !name.empty() && name[0] >= '0' && name[0] <= '9'
                       : (condition == cnNumeric ? NonEmptyAllInSet(name, kDigits)
                                                 : MostlyInSet(name, kDigits));
        }
        ASSERT_EQ(context.NumericDomain(n, condition), holds) << n << " " << int(condition);
      }
    }
    // Number 1 is held against the message's Cc list and 19 against its To list.
    for (const int n : {1, 19}) {
      std::vector<std::string> users, domains;
      for (const std::string& entry : n == 1 ? message->Cc : message->To) {
        users.push_back(UserPart(AddressOf(entry)));
        domains.push_back(DomainPart(AddressOf(entry)));
      }
      ASSERT_EQ(context.RecipientUsers(n), users);
      ASSERT_EQ(context.RecipientDomains(n), domains);
    }
    ASSERT_EQ(context.FromAddress(), AddressOf(headers.ValueOf("From")));
    ASSERT_EQ(context.ToAddress(), AddressOf(headers.ValueOf("To")));
    ASSERT_EQ(context.HasSubject(), headers.HasHeader("Subject"));
    ASSERT_EQ(context.Subject(), headers.ValueOf("Subject"));
    ASSERT_EQ(context.PresentSet(), headers.PresentSet());
    // Every third message clears the context before the next SetMessage; for the others SetMessage
    // alone must drop what the previous message gave.
    if (m % 3 == 0) context.Clear();
  }
}

// A filter that fails while it looks: in the main passes it counts as not matching; tried first,
// it ends the message's classification, which then names no deciding filter.
class TFailingFilter : public TSubjectFilter {
 public:
  // Throws on every call, so any classification that tries it meets the failure.
  bool Matches(const TEmail&, const TEvaluationContext&) override {
    throw std::runtime_error("failed");
  }
};

// The list is not loaded, so it holds only these two filters. Tried in the kill pass, the failing
// filter counts as not matching and the later mark filter decides. Once it is tried first, its
// failure ends the classification with nothing matched.
TEST_F(FilterIndexTest, AFilterThatFailsCountsAsNotMatchingOrEndsTheMessage) {
  TFilterList list(file);
  list.AutoSave = false;
  TFilter* failing = list.Add(std::make_unique<TFailingFilter>());
  failing->Action = acKill;
  auto later = std::make_unique<TSubjectFilter>();
  later->SetText1("offer");
  later->Action = acMark;
  TFilter* next = list.Add(std::move(later));
  auto message = test::Message("Subject: an offer\n\n");
  TClassification result = list.Classify(*message);
  EXPECT_EQ(result.Status, msPossibleSpam);
  EXPECT_EQ(list.Current(), next);
  failing->Options |= foCheckFirst;
  // FilterChanged tells the list that the option changed.
  list.FilterChanged(list.IndexOf(failing));
  result = list.Classify(*message);
  EXPECT_FALSE(result.Matched);
  EXPECT_EQ(result.Status, msChecked);
  EXPECT_EQ(list.Current(), nullptr);
}

// A header filter with the address option on a header that holds no address takes its pattern
// from the message with the option on the first time it looks, and drops the option then: the
// same message can match it the first time and not after.
TEST_F(FilterIndexTest, AFilterThatChangesWhenItLooksIsTriedInItsPlace) {
  // Both filters kill, so list order decides, and the changing filter stands first. The second
  // classification uses a new record parsed from the same text; the changed filter no longer
  // matches, and the subject filter decides.
  TFilterList list(file);
  list.AutoSave = false;
  auto filter = std::make_unique<THeaderFilter>();
  filter->SetText1("X-Sender");
  filter->HeaderNumber = 8;  // From
  filter->Condition1 = cnEquals;
  filter->Options = foAddressOnly;
  filter->Action = acKill;
  TFilter* changing = list.Add(std::move(filter));
  auto later = std::make_unique<THeaderFilter>();
  later->SetText1("Subject");
  later->SetText2("offer");
  later->Action = acKill;
  TFilter* next = list.Add(std::move(later));
  const std::string text =
      "From: Ann <ann@example.com>\nX-Sender: ann@example.com\nSubject: offer\n\n";
  auto message = test::Message(text);
  ASSERT_EQ(list.Classify(*message).Status, msSpam);
  EXPECT_EQ(list.Current(), changing);
  EXPECT_FALSE(changing->HasOption(foAddressOnly));
  message = test::Message(text);
  ASSERT_EQ(list.Classify(*message).Status, msSpam);
  EXPECT_EQ(list.Current(), next);
}

}  // namespace
}  // namespace tarnwell

namespace tarnwell {
namespace {

// The pattern index finds every place of every pattern filed, whatever came and went before:
// held against looking for each pattern at each place of the text.
TEST(PatternIndexTest, FindsEveryPlaceOfWhatIsFiledAfterManyCameAndWent) {
  // Fixed seed; the alphabet mixes cases, so patterns meet in folded form, and holds '.', '-', '@'
  // and a digit.
  std::mt19937 random(5);
  const std::string alphabet = "abcAB.-@1";
  const auto text = [&](size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) t += alphabet[random() % alphabet.size()];
    return t;
  };
  TPatternIndex index;
  std::map<int32_t, std::string> filed;
  // Six rounds; in each, 1500 patterns of 1 to 12 characters are filed, about four in five of all
  // filed are removed, and 20 texts of 0 to 199 characters are scanned.
  for (int round = 0; round < 6; ++round) {
    for (int n = 0; n < 1500; ++n) {
      const std::string pattern = text(1 + random() % 12);
      // Keyed by the id Add gives, which Remove and Scan's callback use.
      filed[index.Add(pattern)] = pattern;
    }
    // Most go again, so that their texts are dropped and the slots shift back.
    for (auto it = filed.begin(); it != filed.end();) {
      if (random() % 5 != 0) {
        index.Remove(it->first);
        it = filed.erase(it);
      } else {
        ++it;
      }
    }
    for (int m = 0; m < 20; ++m) {
      const std::string value = text(random() % 200);
      // Sets of (id, start, end), so the order of callbacks does not matter, but a place reported
      // twice still counts only once.
      std::set<std::tuple<int32_t, size_t, size_t>> found, expected;
      index.Scan(value,
                 [&](int32_t id, size_t start, size_t end) { found.emplace(id, start, end); });
      const std::string folded = LowerCase(value);
      // Every occurrence, overlapping ones too (the search restarts one past the last start),
      // found in the lower-cased text; the end is exclusive.
      for (const auto& [id, pattern] : filed)
        for (size_t at = folded.find(LowerCase(pattern)); at != std::string::npos;
             at = folded.find(LowerCase(pattern), at + 1))
          expected.emplace(id, at, at + pattern.size());
      ASSERT_EQ(found, expected) << "round " << round << " '" << value << "'";
    }
  }
  // An empty pattern is not filed: Add gives −1.
  EXPECT_EQ(index.Add(""), -1);
}

}  // namespace
}  // namespace tarnwell

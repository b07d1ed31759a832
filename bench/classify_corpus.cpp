// Generates corpora of messages and filter lists, and measures classification.
//
//   classify_corpus corpus DIR COUNT [--small]  writes COUNT message files into DIR
//   classify_corpus filters HOME COUNT          writes HOME/Filters.dat with COUNT filters
//   classify_corpus run HOME DIR                classifies every file of DIR in this process
//   classify_corpus changes HOME DIR [ROUNDS]   what a change of the list costs the next message
//   classify_corpus table WORK [--tarnwell PATH] [--repeat N] [--counts 0,1000,...]
//                                               the whole table below, in WORK
//
// The large corpus has messages of 1-200 KB (log-uniform, about 38 KB on average), a quarter
// with an HTML or a base64 part, about half spam made from the words the filters look for. The
// small one (--small) is shaped as everyday mail: a median near 4 KB, of which a header block of
// relays, signatures and list headers takes half, plain, alternative and encoded bodies, and now
// and then an attachment.
//
// Filter lists hold every kind, mostly what filter updates bring (sender domains, friends,
// subject and header patterns, words of the text), with every condition and option now and
// then, and a few that catch the corpus's spam, so that every pass has work to do.
//
// `table` makes both corpora (10,000 messages each) and lists of each count in WORK, unless they
// are there, and prints for each corpus and count: the classification alone in this program
// ("run", the loop over the messages only) and `tarnwell classify` as a whole process (start,
// loading the filters, every message, printing), each as messages per second and microseconds
// per message of processor time (user + system; the machine may be shared, and waiting for it is
// not the program's cost), the wall time, and the peak resident memory. Each figure is the best
// of --repeat runs (3 by default), the rows taking turns.
//
// `changes` classifies the first message of DIR (the list's index is made then), then the next
// ones with nothing changed, and then for each round a filter added, one edited and one deleted,
// each followed by a message: the index follows each change by itself, so a change costs far less
// than making the index again.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filtering/Countries.h"
#include "filtering/DataFiles.h"
#include "filtering/FilterList.h"
#include "message/Base64.h"
#include "message/DomainLists.h"
#include "message/Emails.h"
#include "message/MessageText.h"
#include "platform/Files.h"
#include "shell/ProgramFolders.h"

using namespace tarnwell;

namespace {

// Ordinary words that make up both ham and spam text; subjects also draw from them.
const char* const kWords[] = {
    "the",     "meeting", "project",  "report",  "tomorrow", "please", "review", "attached",
    "thanks",  "budget",  "schedule", "team",    "update",   "lunch",  "client", "draft",
    "weekend", "family",  "photos",   "invoice", "question", "office", "travel", "plans",
    "about",   "would",   "could",    "should",  "there",    "their",  "which",  "because"};
// Words only spam text mixes in, about one word in six. Subject and text filters draw their
// patterns from the same list, so some filters match the spam.
const char* const kSpamWords[] = {
    "viagra",   "casino",   "lottery", "winner",    "mortgage", "refinance", "pharmacy",
    "discount", "replica",  "watches", "unclaimed", "prize",    "bitcoin",   "investment",
    "loan",     "approved", "credit",  "cialis",    "diet",     "weight",    "inheritance"};
// The spam senders' domains. SpamDomain returns one of them when a filter is meant to catch corpus
// spam.
const char* const kSpamDomains[] = {"cheap-meds.biz", "bestprice.info", "win-now.top",
                                    "deals4u.cn",     "offers.ru",      "lucky.casino"};
// The domains of ham senders. Friend filters now and then name one of them, so that some friend
// filters hold.
const char* const kHamDomains[] = {"example.com", "work.org", "family.net", "school.edu"};
const char* const kMailers[] = {"BulkMailer Pro 5.1", "Microsoft Outlook 16.0",
                                "Apple Mail (2.3654)", "Thunderbird 115.3", "MassSender 2"};
const char* const kTlds[] = {"biz", "info", "top", "ru", "cn", "com", "net", "xyz"};

// One generator with a fixed seed drives every random choice. Each `corpus` and `filters` run is
// its own process, so it starts from the same state, and the same build writes the same files
// every time.
std::mt19937 rng(20261210);

// A uniformly chosen entry of a fixed array. N is taken from the array's type, so adding a word
// needs no count to be kept.
template <typename T, size_t N>
const char* Pick(const T (&list)[N]) {
  return list[rng() % N];
}

// True with a chance of `percent` in a hundred.
bool Chance(double percent) {
  // Compares a uniform draw in [0, 100) with `percent`, so fractions below one work: Chance(0.1)
  // holds about once in a thousand.
  return std::uniform_real_distribution<double>(0, 100)(rng) < percent;
}

// A decimal number from 0 to limit - 1, e.g. Number(50) gives "0" to "49".
std::string Number(uint32_t limit) { return std::to_string(rng() % limit); }

// Text of at least `bytes` bytes, overshooting by at most one word and its separator, ending in
// CRLF. When `spam` is set, one word in six is a spam word. `column` counts each word plus its
// separator. Once it passes 72, a CRLF takes the place of the blank, so lines stay short like mail
// text.
std::string Words(size_t bytes, bool spam) {
  std::string text;
  size_t column = 0;
  while (text.size() < bytes) {
    const char* word = spam && rng() % 6 == 0 ? Pick(kSpamWords) : Pick(kWords);
    text += word;
    column += std::char_traits<char>::length(word) + 1;
    if (column > 72) {
      text += "\r\n";
      column = 0;
    } else {
      text += ' ';
    }
  }
  return text + "\r\n";
}

std::string QuotedPrintableHtml(const std::string& words) {
  // The style attribute's '=' ensures that every HTML part has at least one character to escape.
  std::string html = "<html><body><p style=\"color: red\">" + words + "</p></body></html>";
  std::string out;
  size_t column = 0;
  // Quoted-printable encoding in its simplest form: only '=' is escaped. Line breaks already in
  // the words are kept and reset the column.
  for (const char c : html) {
    if (c == '\r' || c == '\n') {
      out += c;
      column = 0;
      continue;
    }
    if (c == '=') {
      // The escape takes three columns. For example, "style=" becomes "style=3D".
      out += "=3D";
      column += 3;
    } else {
      out += c;
      ++column;
    }
    // At column 74 a soft break "=\r\n" is inserted. With the '=' of the break, lines stay within
    // quoted-printable's 76-character limit.
    if (column >= 74) {
      out += "=\r\n";
      column = 0;
    }
  }
  return out;
}

// Encodes with the program's own base64 coder and cuts the result into 76-character lines, each
// ending in CRLF. A final short line keeps whatever remains.
std::string Base64Lines(const std::string& bytes) {
  const std::string encoded = TBase64::Encode(bytes);
  std::string out;
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

// Bytes of any value, including zeros, used as attachment contents and as signature data.
std::string RandomBytes(size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

// A message of the large corpus. Half are spam. Spam uses a spam domain in Received, From and
// Message-Id, sometimes with a Reply-To or a bulk X-Mailer. The body takes one of three shapes
// chosen from eight.
std::string MakeMessage(int n) {
  const bool spam = rng() % 2 == 0;
  // Log-uniform between 1 KB and 200 KB.
  const double kb = std::exp(std::uniform_real_distribution<double>(0, std::log(200.0))(rng));
  // Because `kb` = exp(U(0, ln 200)), sizes run from 1 KB to 200 KB with a mean of (200 - 1) / ln
  // 200 ≈ 37.6 KB. A draw of ln 10, for example, gives 10 KB, so `size` = 10240.
  const size_t size = static_cast<size_t>(kb * 1024);
  const std::string domain = spam ? Pick(kSpamDomains) : Pick(kHamDomains);
  std::string m;
  m += "Received: from mail" + std::to_string(rng() % 100) + "." + domain + " ([10." +
       std::to_string(rng() % 256) + ".1.2]) by mx.home.net with ESMTP id x" + std::to_string(n) +
       "\r\n";
  m += "Received: from relay.isp.net (relay.isp.net [192.0.2.7]) by mail." + domain + "\r\n";
  m += "From: " + std::string(spam ? "Best Offers" : "A Friend") + " <sender" +
       std::to_string(rng() % 50) + "@" + domain + ">\r\n";
  m += "To: me@home.net\r\n";
  if (spam && rng() % 3 == 0) m += "Reply-To: replies@" + std::string(Pick(kSpamDomains)) + "\r\n";
  m += "Subject: " + std::string(spam ? Pick(kSpamWords) : Pick(kWords)) + " " + Pick(kWords) +
       " " + std::to_string(n) + "\r\n";
  m += "Date: Thu, 10 Dec 2026 10:" + std::to_string(10 + rng() % 50) + ":00 +0000\r\n";
  m += "Message-Id: <" + std::to_string(n) + "." + std::to_string(rng()) + "@" + domain + ">\r\n";
  if (spam && rng() % 4 == 0) m += "X-Mailer: BulkMailer Pro 5.1\r\n";
  // One in eight messages is multipart/alternative and one in eight is multipart/mixed with
  // base64. The other six are plain text, so `size` only sets the scale of each part and is not
  // the exact length of the message.
  const int shape = static_cast<int>(rng() % 8);  // 0 and 1: HTML or base64 parts
  if (shape == 0) {
    m += "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n";
    // The HTML part repeats the plain words. Both halves then hold the same spam words, and the
    // quoted-printable copy has to be decoded to find them.
    const std::string words = Words(size / 2, spam);
    m += "--b1\r\nContent-Type: text/plain\r\n\r\n" + words;
    m += "--b1\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
         QuotedPrintableHtml(words) + "\r\n--b1--\r\n";
  } else if (shape == 1) {
    m += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n";
    // base64 of size/3 bytes of words grows by 4/3 to about 4/9 of `size`. The binary half grows
    // to about 2/3 of it.
    m += "--b2\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(Words(size / 3, spam));
    std::string binary(size / 2, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    m += "--b2\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(binary) + "--b2--\r\n";
  } else {
    m += "\r\n" + Words(size, spam);
  }
  return m;
}

// A header line folded as mail programs fold long ones.
std::string Folded(const std::string& name, const std::string& value) {
  // Folds only at a blank, once the line has reached column 76. The blank is replaced by CRLF and
  // a tab, and the column restarts at 1 for the tab. A value without blanks therefore stays on one
  // long line.
  std::string line = name + ": ";
  size_t column = line.size();
  for (const char c : value) {
    if (column >= 76 && c == ' ') {
      line += "\r\n\t";
      column = 1;
      continue;
    }
    line += c;
    ++column;
  }
  return line + "\r\n";
}

// Signature data as signers write it, broken by blanks where the header is folded.
std::string Spaced(const std::string& data) {
  std::string out;
  // Inserts a blank before every 64-character run after the first. 256 random bytes encode to 344
  // characters, which gives five runs of 64 and one of 24. Without the blanks, Folded could not
  // break the signature.
  for (size_t i = 0; i < data.size(); i += 64) out += (i ? " " : "") + data.substr(i, 64);
  return out;
}

// A message of the small corpus, shaped like everyday mail. Its header block repeats what mail
// servers, signers and list servers add, so that header filters and parsing have realistic work.
std::string SmallMessage(int n) {
  const bool spam = rng() % 2 == 0;
  // The body: log-normal with a median near 3 KB; the headers bring some 1.5 KB more.
  const double body = std::exp(std::normal_distribution<double>(std::log(2900.0), 0.9)(rng));
  const size_t size = std::min<size_t>(static_cast<size_t>(body) + 100, 300000);
  const std::string domain = spam ? Pick(kSpamDomains) : Pick(kHamDomains);
  const std::string sender = "sender" + Number(50) + "@" + domain;
  const std::string id = std::to_string(n) + "." + std::to_string(rng());
  std::string m;
  m += "Return-Path: <bounces+" + id + "@" + domain + ">\r\n";
  m += "Delivered-To: me@home.net\r\n";
  m += "Received: from mail" + Number(100) + "." + domain + " (mail" + Number(100) + "." + domain +
       " [10." + Number(256) + "." + Number(256) +
       ".2])\r\n\tby mx.home.net (Postfix) with ESMTPS id " + id +
       "\r\n\tfor <me@home.net>; Thu, 10 Dec 2026 10:11:12 +0000 (UTC)\r\n";
  // One to three relay hops. Each adds a folded Received line with its own id and time.
  const int relays = 1 + static_cast<int>(rng() % 3);
  for (int r = 0; r < relays; ++r)
    m += "Received: from relay" + std::to_string(r) + ".isp" + Number(20) + ".net (relay" +
         std::to_string(r) + ".isp.net [192.0.2." + Number(250) + "])\r\n\tby mail." + domain +
         " with SMTP id " + Number(1000000) + "; Thu, 10 Dec 2026 10:11:0" + std::to_string(r) +
         " +0000\r\n";
  // Seven in ten messages carry a folded signature header. Its long b= value, split by Spaced, is
  // what makes the header block take about half of a small message.
  if (Chance(70))
    m +=
        Folded("DKIM-Signature", "v=1; a=rsa-sha256; c=relaxed/relaxed; d=" + domain +
                                     "; s=s1; h=from:to:subject:date:message-id:mime-version; bh=" +
                                     TBase64::Encode(RandomBytes(32)) +
                                     "; b=" + Spaced(TBase64::Encode(RandomBytes(256))));
  if (Chance(30))
    m += Folded("ARC-Authentication-Results", "i=1; mx.home.net; dkim=pass header.d=" + domain +
                                                  "; spf=pass smtp.mailfrom=" + domain +
                                                  "; dmarc=pass (p=NONE) header.from=" + domain);
  m += "From: " + std::string(spam ? "Best Offers" : "A Friend") + " <" + sender + ">\r\n";
  m += "To: " + std::string(Chance(20) ? "Team <team@work.org>, " : "") + "me@home.net\r\n";
  if (Chance(15)) m += "Cc: someone" + Number(20) + "@" + Pick(kHamDomains) + "\r\n";
  if (spam && Chance(30)) m += "Reply-To: replies@" + std::string(Pick(kSpamDomains)) + "\r\n";
  // The order matters. "RE: " is added before the encoded-word step, so it can end up inside the
  // base64. The FREE OFFER case comes last and replaces anything made before it.
  std::string subject = std::string(spam ? Pick(kSpamWords) : Pick(kWords)) + " " + Pick(kWords) +
                        " " + std::to_string(n);
  if (spam && Chance(10)) subject = "RE: " + subject;
  if (Chance(10)) subject = "=?UTF-8?B?" + TBase64::Encode(subject) + "?=";
  if (spam && Chance(5)) subject = "FREE OFFER " + std::to_string(n);
  m += "Subject: " + subject + "\r\n";
  m += "Date: Thu, 10 Dec 2026 10:" + std::to_string(10 + rng() % 50) + ":00 +0000\r\n";
  m += "Message-Id: <" + id + "@" + domain + ">\r\n";
  if (Chance(40)) m += "X-Mailer: " + std::string(Pick(kMailers)) + "\r\n";
  if (Chance(25))
    m += "List-Unsubscribe: <https://" + domain + "/unsubscribe?id=" + id + ">, <mailto:leave-" +
         id + "@" + domain + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  // Of twenty cases, 11 are plain text, 6 are alternative, 2 are base64 text and 1 is mixed with
  // an attachment.
  const int shape = static_cast<int>(rng() % 20);
  if (shape < 11) {
    m += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
    m += Words(size, spam);
  } else if (shape < 17) {
    m += "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n";
    const std::string words = Words(size / 3, spam);
    m += "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + words;
    m += "--b1\r\nContent-Type: text/html; charset=utf-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
         QuotedPrintableHtml(words) + "\r\n--b1--\r\n";
  } else if (shape < 19) {
    m += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    // Three quarters of `size` in words grows by base64's 4/3 back to about `size`.
    m += Base64Lines(Words(size * 3 / 4, spam));
  } else {
    m += "Content-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n";
    m += "--b2\r\nContent-Type: text/plain\r\n\r\n" + Words(size / 4, spam);
    m += "--b2\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(RandomBytes(size)) + "--b2--\r\n";
  }
  return m;
}

// The action of a new filter: kill 70 %, kill after complaint 10 %, kill after error message 5 %,
// mark 12 %, accept 2 % and ignore 1 %.
uint8_t SomeAction() {
  const uint32_t r = rng() % 100;
  if (r < 70) return acKill;
  if (r < 80) return acKillAfterComplaint;
  if (r < 85) return acKillAfterErrorMessage;
  if (r < 97) return acMark;
  if (r < 99) return acAccept;
  return acIgnore;
}

// A pattern that no message of the corpora holds, or now and then one that some hold.
std::string SpamPattern(int i, double matching) {
  // `matching` is a percentage. With SpamPattern(i, 1), one call in a hundred returns a bare spam
  // word. Otherwise the number `i` is appended, so patterns stay distinct across the list.
  if (Chance(matching)) return Pick(kSpamWords);
  return std::string(Pick(kSpamWords)) + std::to_string(i);
}

std::string SpamDomain(int i, double matching) {
  if (Chance(matching)) return Pick(kSpamDomains);
  // A made-up domain such as "spam12.top", unique per filter index apart from the top-level part.
  return "spam" + std::to_string(i) + "." + Pick(kTlds);
}

// Sender filters. 70 % test only the domain. The rest combine user-name and domain conditions,
// with the numeric conditions and the negated domain tests as rare cases. Condition1 starts at
// cnNone so that a branch which does not set it leaves the user name untested.
std::unique_ptr<TFilter> SenderFilter(int i) {
  auto f = std::make_unique<TSenderFilter>();
  const uint32_t r = rng() % 100;
  f->Condition1 = cnNone;
  if (r < 70) {
    f->SetText2(SpamDomain(i, 0.3));
  } else if (r < 85) {
    f->Condition1 = cnEquals;
    // One in twenty of these names a user that corpus senders use (sender0 to sender49), so the
    // equality test on the user name sometimes holds.
    f->SetText1(Chance(5) ? "sender" + Number(50) : "promo" + std::to_string(i));
    f->SetText2(SpamDomain(i, 1));
  } else if (r < 90) {
    f->Condition2 = cnContains;
    f->SetText2("bulk" + std::to_string(i));
  } else if (r < 94) {
    f->Condition1 = cnContains;
    f->SetText1("promo" + std::to_string(i));
    f->Condition2 = cnNone;
  } else if (r < 96) {
    f->Condition1 = cnStartsWith;
    f->SetText1("news" + std::to_string(i));
  } else if (r < 98) {
    const uint8_t numeric[] = {cnStartsWithNumber, cnMostlyNumbers, cnNumeric};
    f->Condition2 = numeric[rng() % 3];
  } else {
    // "User name equals 'info' and Domain does not end with '.gov'", and the like.
    f->Condition1 = cnEquals;
    f->SetText1("info" + std::to_string(i % 7));
    f->Condition2 = Chance(50) ? cnNotEndsWith : cnNotContains;
    f->SetText2("." + std::string(Pick(kTlds)));
  }
  if (Chance(10)) f->Headers |= (1u << 1) | (1u << 19);
  f->CaseMatters = Chance(5);
  f->Action = SomeAction();
  return f;
}

// Friend filters. Three in a hundred name a ham domain, and then also a corpus sender name when a
// user part is set, so that some friend filters hold for corpus ham.
std::unique_ptr<TFilter> FriendFilter(int i) {
  auto f = std::make_unique<TFriendFilter>();
  const uint32_t r = rng() % 100;
  const bool ham = Chance(3);
  const std::string domain = ham ? Pick(kHamDomains) : "friends" + std::to_string(i) + ".org";
  if (r < 70) {
    f->SetText1(ham ? "sender" + Number(50) : "pal" + std::to_string(i));
    f->SetText2(domain);
  } else if (r < 90) {
    f->Condition1 = cnNone;
    f->SetText2(domain);
  } else {
    f->SetText1("list" + std::to_string(i));
    f->SetText2(Chance(10) ? "work.org" : domain);
    f->Headers |= 1u << 19;
  }
  return f;
}

// Subject filters. Three quarters are plain spam-word patterns, sometimes followed by an ordinary
// word. The rest spread over starts, ends, equality, whole words and conditions that need no
// pattern.
std::unique_ptr<TFilter> SubjectFilter(int i) {
  auto f = std::make_unique<TSubjectFilter>();
  const uint32_t r = rng() % 100;
  if (r < 75) {
    f->SetText1(SpamPattern(i, 1) + (Chance(30) ? " " + std::string(Pick(kWords)) : ""));
  } else if (r < 85) {
    f->Condition1 = cnContainsWord;
    f->SetText1(SpamPattern(i, 1));
  } else if (r < 90) {
    f->Condition1 = cnStartsWith;
    // The bare "RE: " prefix in one case in twenty matches the spam subjects that SmallMessage
    // prefixes.
    f->SetText1(Chance(5) ? "RE: " : "[offer" + std::to_string(i) + "]");
  } else if (r < 93) {
    f->Condition1 = cnEndsWith;
    f->SetText1(" " + std::to_string(i));
  } else if (r < 96) {
    f->Condition1 = cnEquals;
    f->SetText1("hello " + std::to_string(i));
  } else if (r < 99) {
    // Conditions without a pattern that hold for few subjects.
    const uint8_t free[] = {cnMissing, cnBlank,     cnStartsWithNumber,
                            cnNumeric, cnUppercase, cnMostlyNumbers};
    f->Condition1 = free[rng() % 6];
  } else {
    // A subject of one word is suspicious.
    f->Condition1 = cnNotContains;
    // Holds when a subject has no blank.
    f->SetText1(" ");
  }
  f->CaseMatters = Chance(10);
  f->Action = SomeAction();
  return f;
}

// Text filters. Only half a percent of their patterns is a bare spam word, since a word that
// matches in the body would match much of the spam corpus. Most test whole words; negated,
// uppercase and blank conditions are rare.
std::unique_ptr<TFilter> TextFilter(int i) {
  auto f = std::make_unique<TTextFilter>();
  const uint32_t r = rng() % 100;
  f->SetText1(SpamPattern(i, 0.5) + (Chance(30) ? " " + std::string(Pick(kWords)) : ""));
  if (r < 35)
    f->Condition1 = cnContains;
  else if (r < 97)
    f->Condition1 = cnContainsWord;
  else if (r < 98)
    f->Condition1 = cnNotContains;
  else if (r < 99)
    f->Condition1 = cnUppercase;
  else
    f->Condition1 = cnBlank;
  f->CaseMatters = Chance(10);
  f->Action = SomeAction();
  return f;
}

std::unique_ptr<TFilter> HeaderFilter(int i) {
  auto f = std::make_unique<THeaderFilter>();
  const std::string n = std::to_string(i);
  // Drawn from 200 so that each unit is half a percent. X-Mailer takes 30 %, Received 15 %,
  // Message-Id 10 % and From 10 %, and the long tail exercises every condition and address option.
  const uint32_t r = rng() % 200;
  // Sets the header name, condition, pattern and options together. It replaces Options, so each
  // case lists all the options it needs.
  const auto set = [&](const char* name, uint8_t condition, const std::string& pattern,
                       uint8_t options = 0) {
    f->SetText1(name);
    f->Condition1 = condition;
    f->SetText2(pattern);
    f->Options = options;
  };
  if (r < 60)
    set("X-Mailer", cnContains, Chance(2) ? "BulkMailer" : "BulkMailer " + n);
  else if (r < 90)
    set("Received", cnContains, Chance(1) ? "[10.1." : "mail" + n + ".");
  else if (r < 110)
    set("Message-Id", cnEndsWith, "@" + SpamDomain(i, 0.5) + ">");
  else if (r < 130)
    set("From", cnEquals, "promo" + n + "@" + SpamDomain(i, 1), foAddressOnly);
  else if (r < 140)
    set("To", cnEquals, "user" + n, foAddressOnly | foUserPart);
  else if (r < 150)
    set("Reply-To", cnContains, SpamDomain(i, 5), foAddressOnly);
  else if (r < 156)
    set("X-Spam-Flag", cnPresent, "");
  else if (r < 158)
    set("List-Unsubscribe", cnMissing, "");
  else if (r < 168)
    set("X-Originating-IP", cnStartsWith, "[192.0." + n);
  else if (r < 184)
    set("Subject", cnContains, SpamPattern(i, 1));
  else if (r < 188) {
    set("From", cnNotEquals, "", foAddressOnly);
    f->HeaderNumber = 15;
  } else if (r < 190) {
    set("Return-Path", cnNotEquals, "", foAddressOnly | foRegisteredDomain);
    f->HeaderNumber = 8;
  } else if (r < 192) {
    set("To", Chance(50) ? cnNotEquals : cnEquals, Chance(50) ? "$USER" : "",
        foAddressOnly | foUserPart | foOwnNames);
  } else if (r < 194) {
    set("X-Mailer", cnNotContains, "Outlook");
  } else if (r < 196) {
    set("From", cnInvalidAddress, "", foAddressOnly);
  } else if (r < 198) {
    set("Date", cnUppercase, "");
  } else {
    // An address option on a header that holds no address: the first look clears it.
    set("X-Sender", cnContains, "bulk" + n, foAddressOnly);
  }
  f->CaseMatters = Chance(10);
  // Filters that hold for most messages only mark them.
  f->Action = SomeAction();
  return f;
}

// The kind of filter is drawn from 1000: sender 38 %, friend 14 %, subject 14 %, text 14 %, header
// 19.8 % and country 0.2 %.
std::unique_ptr<TFilter> MakeFilter(int i) {
  const uint32_t r = rng() % 1000;
  std::unique_ptr<TFilter> filter;
  if (r < 380) {
    filter = SenderFilter(i);
  } else if (r < 520) {
    filter = FriendFilter(i);
  } else if (r < 660) {
    filter = SubjectFilter(i);
  } else if (r < 800) {
    filter = TextFilter(i);
  } else if (r < 998) {
    filter = HeaderFilter(i);
  } else {
    filter = std::make_unique<TCountryFilter>();
    filter->CaseMatters = Chance(50);
    filter->Action = Chance(50) ? acKill : acMark;
  }
  // Filters that hold for most messages, or for many, only mark them.
  const auto broad = [](uint8_t condition) {
    return IsNegativeCondition(condition) || condition == cnPresent || condition == cnMissing ||
           condition >= cnBlank;
  };
  // Sender filters are judged by their domain condition, the others by their first condition.
  // Friend and country filters keep their action.
  if (filter->Kind != fkFriend && filter->Kind != fkCountry &&
      (broad(filter->Kind == fkSender ? filter->Condition2 : filter->Condition1)))
    filter->Action = acMark;
  // One filter in a thousand gets foCheckFirst on top of its other options.
  if (Chance(0.1)) filter->Options |= foCheckFirst;
  return filter;
}

// Adds user and system time. The microsecond fields are summed before dividing, so a sum over one
// million still gives the right total.
double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writes message n as a six-digit, zero-padded file name, so the names sort in message order up to
// 999999. It then prints the count, total size, median and mean. For an even count the median is
// the upper of the two middle sizes.
int MakeCorpus(const std::string& folder, int count, bool small) {
  const std::string dir = IncludeTrailingSlash(folder);
  ForceDirectories(dir);
  size_t bytes = 0;
  std::vector<size_t> sizes;
  for (int n = 1; n <= count; ++n) {
    const std::string text = small ? SmallMessage(n) : MakeMessage(n);
    bytes += text.size();
    sizes.push_back(text.size());
    char name[32];
    std::snprintf(name, sizeof name, "%06d.eml", n);
    // NoSync skips flushing each file to disk, which would otherwise dominate writing 10,000
    // messages.
    WriteFileAtomic(dir + name, text, TDurability::NoSync);
  }
  std::sort(sizes.begin(), sizes.end());
  std::printf("%d messages, %.1f MB, median %.1f KB, mean %.1f KB\n", count, bytes / 1048576.0,
              sizes.empty() ? 0.0 : sizes[sizes.size() / 2] / 1024.0,
              count > 0 ? bytes / 1024.0 / count : 0.0);
  return 0;
}

// The program folder has to be set first, because the data files are installed into it and the
// domain lists are loaded from it.
void PrepareFolder(const std::string& home) {
  TProgramFolders::SetProgramFolder(home);
  InstallDataFiles();
  LoadDomainLists(TProgramFolders::ProgramFolder());
}

int MakeFilters(const std::string& home, int count) {
  PrepareFolder(home);
  // Deleting the old file first means the list loads empty, so the file ends up holding exactly
  // `count` generated filters.
  const std::string filterFile = TProgramFolders::ProgramFolder() + "Filters.dat";
  DeleteFileAt(filterFile);
  TFilterList list(filterFile);
  list.Load(true);
  for (int i = 0; i < count; ++i) {
    auto filter = MakeFilter(i);
    // A third of the filters are marked as the user's own and the rest as coming from updates.
    filter->Origin = i % 3 == 0 ? orUser : orUpdate;
    list.Add(std::move(filter));
  }
  // Two blocked countries, so that the country filter has work to do.
  list.SetCountryBlocked(list.Countries()->IndexOfCode("cn"), true);
  list.SetCountryBlocked(list.Countries()->IndexOfCode("ru"), true);
  list.Save();
  std::printf("%d filters written\n", list.Count());
  return 0;
}

// Classifies every .eml file of DIR against HOME's list in this process. Timing starts only after
// the list is loaded, so the figures cover the message loop alone.
int Run(const std::string& home, const std::string& folder) {
  PrepareFolder(home);
  TFilterList list(TProgramFolders::ProgramFolder() + "Filters.dat");
  list.Load(true);
  const std::string dir = IncludeTrailingSlash(folder);
  const std::vector<std::string> files = ListFiles(dir, ".eml");
  int counts[6] = {};
  size_t bytes = 0;
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  for (const std::string& name : files) {
    // A file that cannot be read is skipped. The single `text` buffer is reused across messages.
    if (!ReadWholeFile(dir + name, text)) continue;
    bytes += text.size();
    // As the command does: the body is read from the text, not split into lines.
    TEmail email;
    const size_t body = ParseMessageHeaders(text, email);
    // The status selects one of six counters. Only counters 1 to 5 are printed.
    ++counts[list.ClassifyText(email, std::string_view(text).substr(body)).Status % 6];
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const double cpu = CpuSeconds(after) - CpuSeconds(before);
  std::printf("%zu messages (%.1f MB) against %d filters: %.2f s, %.0f messages/s, %.1f MB/s\n",
              files.size(), bytes / 1048576.0, list.Count(), seconds, files.size() / seconds,
              bytes / 1048576.0 / seconds);
  std::printf("checked %d, possible spam %d, spam %d, bounce %d, friend %d; peak memory %.1f MB\n",
              counts[1], counts[2], counts[3], counts[4], counts[5], after.ru_maxrss / 1024.0);
  // A machine-readable line that Table finds and parses with sscanf. The count, wall seconds and
  // CPU seconds must stay in this order and format.
  std::printf("figures: %zu %.6f %.6f\n", files.size(), seconds, cpu);
  return 0;
}

// Takes the values by copy, because nth_element reorders them. For an even count it returns the
// upper middle, e.g. {3, 1, 4, 2} gives 3. An empty set gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The first message builds the list's index. The later messages show what a single add, edit or
// delete costs the next classification.
int Changes(const std::string& home, const std::string& folder, int rounds) {
  PrepareFolder(home);
  TFilterList list(TProgramFolders::ProgramFolder() + "Filters.dat");
  list.Load(true);
  list.AutoSave = false;
  const std::string dir = IncludeTrailingSlash(folder);
  std::vector<std::string> texts;
  for (const std::string& name : ListFiles(dir, ".eml")) {
    texts.emplace_back();
    if (!ReadWholeFile(dir + name, texts.back())) texts.pop_back();
    // A run classifies 1 + rounds + 3 × rounds messages. Reading stops at 4 × rounds + 1 texts
    // (801 for 200 rounds), so each message is new unless DIR holds fewer, in which case `next`
    // wraps around.
    if (static_cast<int>(texts.size()) > 4 * rounds) break;
  }
  if (texts.empty()) throw std::runtime_error("no messages in " + dir);
  size_t next = 0;
  const auto classify = [&] {
    const std::string& text = texts[next++ % texts.size()];
    TEmail email;
    const size_t body = ParseMessageHeaders(text, email);
    (void)list.ClassifyText(email, std::string_view(text).substr(body));
  };
  // Microseconds of `change` and the message after it.
  const auto timed = [&](const auto& change) {
    const auto start = std::chrono::steady_clock::now();
    change();
    classify();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
  };
  const double first = timed([] {});
  std::vector<double> plain, added, edited, deleted;
  for (int r = 0; r < rounds; ++r) plain.push_back(timed([] {}));
  for (int r = 0; r < rounds; ++r) {
    added.push_back(timed([&] {
      // The indexes from 1000000 and 2000000 on keep these patterns apart from those of the list's
      // own filters, which are numbered from 0.
      auto filter = MakeFilter(1000000 + r);
      filter->Origin = orUser;
      list.Add(std::move(filter));
    }));
    edited.push_back(timed([&] {
      // Adding a filter before each edit and delete keeps the list from being empty, even when
      // HOME holds no filters.
      const int index = static_cast<int>(rng() % static_cast<uint32_t>(list.Count()));
      TFilter& filter = *list.Filter(index);
      const auto fresh = MakeFilter(2000000 + r);
      // Condition and texts are copied only when the fresh filter has the same kind and is not a
      // country filter. The action is always copied. FilterChanged then tells the list which entry
      // changed.
      if (fresh->Kind == filter.Kind && filter.Kind != fkCountry) {
        filter.Condition1 = fresh->Condition1;
        filter.SetText1(fresh->Text1());
        filter.SetText2(fresh->Text2());
      }
      filter.Action = fresh->Action;
      list.FilterChanged(index);
    }));
    deleted.push_back(
        timed([&] { list.Delete(static_cast<int>(rng() % static_cast<uint32_t>(list.Count()))); }));
  }
  std::printf(
      "%d filters: first message (index made) %.0f us; median of %d: a message %.1f us, "
      "added + message %.1f us, edited + message %.1f us, deleted + message %.1f us\n",
      list.Count(), first, rounds, Median(plain), Median(added), Median(edited), Median(deleted));
  return 0;
}

// The measurement of one child process. `output` is filled only when the caller keeps it.
struct TMeasure {
  double wall = 0;
  double cpu = 0;
  long peakKb = 0;
  std::string output;
};

// Runs a program to its end with its standard output in `output` (or thrown away).
TMeasure RunProgram(const std::vector<std::string>& args, bool keepOutput) {
  // The write end goes to the child as its standard output. The parent keeps only the read end.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  // In the child, standard output is redirected, both pipe ends are closed and the program is run.
  // execv does no PATH search, so args[0] must be a path. Exit code 127 reports that execution
  // failed.
  if (child == 0) {
    ::dup2(keepOutput ? pipeFds[1] : ::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  TMeasure measure;
  char buffer[4096];
  ssize_t n;
  // The parent closes its write end first, so read returns 0 once the child exits. All output is
  // read before waiting, so the child never blocks on a full pipe.
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    measure.output.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  measure.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("\"" + args[0] + " " + args[1] + "\" failed");
  measure.cpu = CpuSeconds(usage);
  measure.peakKb = usage.ru_maxrss;
  return measure;
}

// The path of this executable, read from Linux's /proc. readlink adds no terminator, so the
// returned length bounds the string. An empty result means the path could not be read.
std::string SelfPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Builds whatever inputs are missing, then measures every pairing of corpus and filter count, both
// in-process and with the whole command. It prints one tab-separated table with two lines per row.
int Table(const std::string& work, const std::string& tarnwell, int repeat,
          const std::vector<int>& counts) {
  const std::string dir = IncludeTrailingSlash(work);
  const std::string self = SelfPath();
  struct TCorpus {
    const char* name;
    bool small;
  };
  const TCorpus corpora[] = {{"small", true}, {"large", false}};
  for (const TCorpus& corpus : corpora) {
    if (DirectoryExists(dir + corpus.name)) continue;
    // The corpus is built by this program's own `corpus` mode in a child process. For the large
    // corpus the last argument is empty, which MakeCorpus does not read as --small.
    RunProgram({self, "corpus", dir + corpus.name, "10000", corpus.small ? "--small" : ""}, false);
  }
  for (const int count : counts) {
    const std::string home = dir + "home-" + std::to_string(count);
    // An existing Filters.dat is reused. Deleting a home folder is what makes its list be written
    // again.
    if (FileExists(home + "/Filters.dat")) continue;
    RunProgram({self, "filters", home, std::to_string(count)}, false);
  }
  // The runs of every row take turns, so that a stretch of time when the machine is busy weighs
  // on all rows alike.
  struct TRow {
    const TCorpus* corpus;
    int count;
    // Times start at 1e9 so that the first run's smaller figure replaces them. Peak memory starts
    // at 0 and keeps the largest.
    TMeasure inProcess{1e9, 1e9, 0, ""};
    TMeasure whole{1e9, 1e9, 0, ""};
    size_t messages = 0;
  };
  std::vector<TRow> rows;
  for (const TCorpus& corpus : corpora)
    for (const int count : counts) rows.push_back(TRow{&corpus, count});
  // Full paths of each corpus's files, listed once and passed to the command as arguments. Index 0
  // is the small corpus and index 1 the large.
  std::vector<std::vector<std::string>> files(2);
  for (size_t c = 0; c < 2; ++c)
    for (const std::string& name : ListFiles(IncludeTrailingSlash(dir + corpora[c].name), ".eml"))
      files[c].push_back(IncludeTrailingSlash(dir + corpora[c].name) + name);
  for (int r = 0; r < repeat; ++r) {
    for (TRow& row : rows) {
      const std::string folder = dir + row.corpus->name;
      const std::string home = dir + "home-" + std::to_string(row.count);
      const TMeasure run = RunProgram({self, "run", home, folder}, true);
      // The loop's own times, without loading the filters.
      const size_t at = run.output.find("figures: ");
      double wall = 0, cpu = 0;
      if (at == std::string::npos || std::sscanf(run.output.c_str() + at, "figures: %zu %lf %lf",
                                                 &row.messages, &wall, &cpu) != 3)
        throw std::runtime_error("run gave no figures");
      row.inProcess.wall = std::min(row.inProcess.wall, wall);
      row.inProcess.cpu = std::min(row.inProcess.cpu, cpu);
      row.inProcess.peakKb = std::max(row.inProcess.peakKb, run.peakKb);
      std::vector<std::string> args = {tarnwell, "--home", home, "classify"};
      // A row's corpus pointer into `corpora` picks the matching file list.
      const auto& list = files[row.corpus == &corpora[0] ? 0 : 1];
      args.insert(args.end(), list.begin(), list.end());
      const TMeasure command = RunProgram(args, false);
      row.whole.wall = std::min(row.whole.wall, command.wall);
      row.whole.cpu = std::min(row.whole.cpu, command.cpu);
      row.whole.peakKb = std::max(row.whole.peakKb, command.peakKb);
    }
  }
  std::printf("corpus\tfilters\tway\tmessages/s\tus/message\twall s\tpeak MB\n");
  for (const TRow& row : rows) {
    const double n = static_cast<double>(row.messages);
    // Messages per second and microseconds per message are computed from CPU time. Wall time and
    // peak memory are printed as well.
    for (const auto& [way, m] : {std::pair{"run", row.inProcess}, std::pair{"classify", row.whole}})
      std::printf("%s\t%d\t%s\t%.0f\t%.1f\t%.2f\t%.1f\n", row.corpus->name, row.count, way,
                  n / m.cpu, m.cpu / n * 1e6, m.wall, m.peakKb / 1024.0);
  }
  return 0;
}

// Splits at commas. atoi turns any item that is not a number into 0, so "0,1000" gives {0, 1000}.
std::vector<int> ParseCounts(const std::string& text) {
  std::vector<int> counts;
  std::stringstream stream(text);
  std::string item;
  while (std::getline(stream, item, ',')) counts.push_back(std::atoi(item.c_str()));
  return counts;
}

std::string DefaultTarnwell() {
  const std::string self = SelfPath();
  // Looks for tarnwell in this program's folder. Without a slash, rfind gives npos, and npos + 1
  // is 0, which leaves the bare name.
  return self.substr(0, self.rfind('/') + 1) + "tarnwell";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: classify_corpus corpus DIR COUNT [--small] | filters HOME COUNT |\n"
                 "       run HOME DIR | changes HOME DIR [ROUNDS] | table WORK [--tarnwell PATH] "
                 "[--repeat N] "
                 "[--counts 0,1000,...]\n");
    return 2;
  }
  const std::string mode = argv[1];
  try {
    // A mode with too few arguments skips its branch and ends with the error below and exit status
    // 2.
    if (mode == "corpus" && argc >= 4)
      return MakeCorpus(argv[2], std::atoi(argv[3]),
                        argc >= 5 && std::string(argv[4]) == "--small");
    if (mode == "filters" && argc >= 4) return MakeFilters(argv[2], std::atoi(argv[3]));
    if (mode == "run" && argc >= 4) return Run(argv[2], argv[3]);
    if (mode == "changes" && argc >= 4)
      return Changes(argv[2], argv[3], argc >= 5 ? std::max(1, std::atoi(argv[4])) : 200);
    if (mode == "table") {
      std::string tarnwell = DefaultTarnwell();
      int repeat = 3;
      std::vector<int> counts = {0, 1000, 10000, 100000};
      // Options come in name–value pairs from the third argument on. Unknown names are skipped,
      // and a trailing name without a value is ignored.
      for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--tarnwell")
          tarnwell = argv[i + 1];
        else if (option == "--repeat")
          repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--counts")
          counts = ParseCounts(argv[i + 1]);
      }
      return Table(argv[2], tarnwell, repeat, counts);
    }
  } catch (const std::exception& e) {
    // Any failure in generating, loading or running children ends the program with status 1 and
    // the exception's message.
    std::fprintf(stderr, "classify_corpus: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "classify_corpus: unknown mode or missing argument\n");
  return 2;
}

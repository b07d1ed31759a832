// The Filters page, each tab over the demo's filters and a few hundred more as an update and the
// user would leave them, at a usual size and at the smallest the main window gives it; and the
// Find dialog.
#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "filtering/Countries.h"
#include "filtering/FilterList.h"
#include "filtering/Filters.h"
#include "filtering/ui/DlgFind.h"
#include "filtering/ui/FilterPageModels.h"
#include "filtering/ui/PgFilters.h"
#include "shell/ProgramFolders.h"
#include "shell/ui/DlgMessage.h"
#include "tests/ui/screenshots/Shots.h"

namespace tarnwell {
namespace {

// Deterministic choices, so that the pictures change only when the page does.
class TDice {
 public:
  // Advances a 64-bit linear congruential state, which wraps on overflow, and returns its top 31
  // bits modulo `sides`. The result is always in 0..sides-1, and the same seed always gives the
  // same sequence.
  size_t Roll(size_t sides) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>(state_ >> 33) % sides;
  }
  // Returns the element at a rolled index below N.
  template <typename T, size_t N>
  const T& Pick(const std::array<T, N>& from) {
    return from[Roll(N)];
  }

 private:
  // The fixed seed makes every run draw the same filters.
  uint64_t state_ = 2024;
};

// Creates a filter of the given kind through CreateFilterOfKind and sets its origin and action. It
// passes ownership to the list and returns the filter that the list's Add gives back.
TFilter& Add(TFilterList& list, uint8_t kind, uint8_t origin, uint8_t action) {
  std::unique_ptr<TFilter> filter = CreateFilterOfKind(kind);
  filter->Origin = origin;
  filter->Action = action;
  return *list.Add(std::move(filter));
}

// The user's filters of the demo.
void AddDemoFilters(TFilterList& list) {
  // Four user filters, one each of subject, text, sender and header, with the demo's actions.
  TFilter& subject = Add(list, fkSubject, orUser, acKill);
  subject.SetText1("miracle pill");
  TFilter& text = Add(list, fkText, orUser, acKill);
  text.SetText1("lottery winnings");
  TFilter& sender = Add(list, fkSender, orUser, acKillAfterComplaint);
  sender.SetText2("bulk-mailer.example.net");
  TFilter& header = Add(list, fkHeader, orUser, acKill);
  header.SetText1("X-Mailer");
  header.SetText2("MassMailer");
}

// A few hundred filters of every kind, no two alike, most from updates, with the hits a year of
// mail leaves.
void AddManyFilters(TFilterList& list) {
  // Repeated entries weight the draws: three of the six origins are orUpdate, and three of the six
  // actions are acKill.
  TDice dice;
  const std::array<uint8_t, 6> origins = {orUpdate, orUpdate, orUpdate, orSoft, orUser, orUser};
  const std::array<uint8_t, 6> actions = {
      acKill, acKill, acKill, acMark, acKillAfterComplaint, acKillAfterErrorMessage};
  const auto add = [&](uint8_t kind) -> TFilter& {
    TFilter& filter = Add(list, kind, dice.Pick(origins), dice.Pick(actions));
    // One filter in four gets a hit count below 900; the rest get one below 12.
    filter.Hits = static_cast<int32_t>(dice.Roll(4) == 0 ? dice.Roll(900) : dice.Roll(12));
    return filter;
  };
  // The n-th of `count` combinations, visited in a scattered order that meets each once.
  const auto scattered = [](size_t n, size_t count) { return n * 7919 % count; };

  const std::array<const char*, 10> hosts = {"mail", "news", "promo", "offers", "deals",
                                             "win",  "bulk", "mx",    "smtp",   "info"};
  const std::array<const char*, 12> trades = {"pharma", "casino", "loans",   "watches",
                                              "crypto", "dating", "seo",     "diet",
                                              "prize",  "outlet", "replica", "mortgage"};
  const std::array<const char*, 4> tlds = {".example.com", ".example.net", ".example.biz",
                                           ".example.info"};
  const std::array<const char*, 8> users = {"sales", "noreply", "promo",  "winner",
                                            "admin", "support", "offers", "newsletter"};
  // 10 hosts times 12 trades times 4 endings gives 480 domains. 7919 shares no factor with 480, so
  // the 200 values of n are all different.
  const size_t domains = hosts.size() * trades.size() * tlds.size();
  for (size_t i = 0; i < 200; ++i) {
    const size_t n = scattered(i, domains);
    TFilter& filter = add(fkSender);
    // The digits of n pick the parts. For i = 1, n = 7919 % 480 = 239, which selects hosts[9],
    // trades[23 % 12 = 11] and tlds[23 / 12 = 1], giving "info.mortgage.example.net".
    filter.SetText2(std::string(hosts[n % hosts.size()]) + "." +
                    trades[n / hosts.size() % trades.size()] +
                    tlds[n / hosts.size() / trades.size()]);
    // One sender filter in five also has cnStartsWith with a drawn user name, one in five gets
    // cnNumeric, and the rest keep only the domain text.
    switch (dice.Roll(5)) {
      case 0:
        filter.Condition1 = cnStartsWith;
        filter.SetText1(dice.Pick(users));
        break;
      case 1: filter.Condition1 = cnNumeric; break;
      default: break;
    }
  }

  const std::array<const char*, 24> phrases = {
      "act now",          "limited time offer", "you have won",           "100% free",
      "lowest price",     "work from home",     "double your income",     "risk free",
      "no prescription",  "meet singles",       "final notice",           "claim your prize",
      "cheap meds",       "weight loss",        "credit approved",        "urgent reply",
      "exclusive deal",   "free gift",          "casino bonus",           "replica watches",
      "be your own boss", "miracle cure",       "investment opportunity", "earn $$$"};
  const std::array<std::pair<uint8_t, const char*>, 4> forms = {{{cnContains, "%s"},
                                                                 {cnContainsWord, "%s!"},
                                                                 {cnStartsWith, "RE: %s"},
                                                                 {cnContains, "[%s]"}}};
  for (size_t i = 0; i < 90; ++i) {
    // 24 phrases times 4 forms gives 96 combinations, of which 90 are used, none twice. For i = 1,
    // n = 7919 % 96 = 47, which picks form 47 / 24 = 1 and phrase 47 % 24 = 23, giving "earn $$$!"
    // with cnContainsWord.
    const size_t n = scattered(i, phrases.size() * forms.size());
    const auto& [condition, form] = forms[n / phrases.size()];
    TFilter& filter = add(fkSubject);
    filter.Condition1 = condition;
    std::string text = form;
    // Replaces the single "%s" in the form with the chosen phrase.
    text.replace(text.find("%s"), 2, phrases[n % phrases.size()]);
    filter.SetText1(text);
    // About one subject filter in six is set to match case.
    filter.CaseMatters = dice.Roll(6) == 0;
  }
  // Two more subject filters, whose conditions take no text.
  add(fkSubject).Condition1 = cnUppercase;
  add(fkSubject).Condition1 = cnBlank;

  const std::array<const char*, 20> texts = {"click here to unsubscribe",
                                             "wire transfer",
                                             "bank account details",
                                             "this is not spam",
                                             "remove me from",
                                             "verify your account",
                                             "dear friend",
                                             "million dollars",
                                             "next of kin",
                                             "once in a lifetime",
                                             "as seen on tv",
                                             "order now",
                                             "100% satisfied",
                                             "no credit check",
                                             "you are a winner",
                                             "special promotion",
                                             "apply online",
                                             "get paid",
                                             "increase sales",
                                             "online pharmacy"};
  // One text filter per phrase, 20 in all.
  for (const char* text : texts) add(fkText).SetText1(text);

  const struct {
    const char* name;
    uint8_t condition;
    const char* pattern;
  } headers[] = {{"X-Mailer", cnContains, "Bulk Sender"},  {"X-Mailer", cnContains, "GroupMail"},
                 {"X-Mailer", cnContains, "SendBlaster"},  {"X-Mailer", cnStartsWith, "MailKing"},
                 {"X-Mailer", cnContains, "Extractor"},    {"X-Mailer", cnContains, "Atomic Mail"},
                 {"X-Mailer", cnContains, "Dark Mailer"},  {"X-Advertisement", cnPresent, ""},
                 {"Received", cnContains, "dynamic"},      {"Message-Id", cnNotContains, "@"},
                 {"X-BulkEmail", cnPresent, ""},           {"Return-Path", cnBlank, ""},
                 {"X-Distribution", cnEquals, "bulk"},     {"To", cnMissing, ""},
                 {"X-Sender", cnEndsWith, ".example.biz"}, {"Subject", cnUppercase, ""}};
  // One header filter per row, 16 in all. Each takes the header name as its first text and the
  // pattern, empty for conditions that need none, as its second.
  for (const auto& values : headers) {
    TFilter& filter = add(fkHeader);
    filter.SetText1(values.name);
    filter.Condition1 = values.condition;
    filter.SetText2(values.pattern);
  }
}

// Builds the filter list and saves it, then shoots each of the six tabs at two sizes. Last, it
// shoots the Find dialog searching the Subject tab.
void ShootFiltersPage() {
  shots::TShotFolder program;
  const std::string& home = program.Home();

  TFilterList filters(home + "Filters.dat");
  filters.Load(true);
  AddDemoFilters(filters);
  AddManyFilters(filters);
  // Six countries are blocked, each looked up by its code.
  for (const char* code : {"tk", "nu", "cn", "ru", "kp", "ws"})
    filters.SetCountryBlocked(filters.Countries()->IndexOfCode(code), true);
  // System filter 3 is given the kill-after-complaint action before the list is saved.
  filters.SystemFilter(3)->Action = acKillAfterComplaint;
  // The list is saved before the page is built over it.
  filters.Save();

  TQtMessageDialogs dialogs;
  TFilterEditors editors;
  // Both editors return false without opening anything.
  editors.EditFilter = [](TFilter&, bool, QWidget*) { return false; };
  editors.EditActionOf = [](TFilter&, QWidget*) { return false; };
  TFiltersPg page(filters, dialogs, editors);
  const struct {
    int tab;
    const char* name;
  } tabs[] = {{TFiltersPg::tbSender, "sender"}, {TFiltersPg::tbSubject, "subject"},
              {TFiltersPg::tbText, "text"},     {TFiltersPg::tbCountry, "country"},
              {TFiltersPg::tbHeader, "header"}, {TFiltersPg::tbOther, "other"}};
  // A blocked country in view.
  const int china = page.CountryModel()->RowOfPosition(filters.Countries()->IndexOfCode("cn"));
  // China's row is made current before any shot, so the Country tab shows a blocked country
  // selected.
  page.List(fkCountry)->setCurrentIndex(page.CountryModel()->index(china, 0));
  // The 490 by 280 pass adds the "-minimum" suffix, as in "filters-page-sender-minimum"; the 1024
  // by 700 pass adds none.
  for (const QSize size : {QSize(1024, 700), QSize(490, 280)}) {
    page.resize(size);
    const std::string suffix = size.width() < 1024 ? "-minimum" : "";
    for (const auto& tab : tabs) {
      page.SelectTab(tab.tab);
      if (tab.tab == TFiltersPg::tbCountry) {
        // Scrolled once the list has its size.
        page.show();
        QApplication::processEvents();
        page.List(fkCountry)->scrollTo(page.CountryModel()->index(china, 0),
                                       QAbstractItemView::PositionAtCenter);
      }
      shots::Shoot(page, std::string("filters-page-") + tab.name + suffix);
    }
  }

  page.resize(1024, 700);
  page.SelectTab(TFiltersPg::tbSubject);
  page.show();
  // Opens the page's Find dialog and runs the search for "free gift" once before the shot; the
  // page is hidden afterwards.
  page.Find();
  TFindDlg& find = *page.FindDialog();
  find.FindEdit()->setText(QStringLiteral("free gift"));
  find.FindNext();
  shots::Shoot(find, "filters-find");
  page.hide();
}

const shots::TShotSet kSet("filters-3-page", &ShootFiltersPage);

}  // namespace
}  // namespace tarnwell

/*
 * Tests how complaint templates are loaded, saved and managed in a temporary complaints folder,
 * whose files each test writes and reads back directly. FieldsOf copies a template's stored fields
 * into TFields, so ExpectFields can compare them one at a time with readable failures. The tests
 * cover the current key=value format and its reading rules, saving, the rewrite of older formats,
 * damaged files, and the reload, add, update and remove steps of the TTemplates collection. They
 * also cover building a complaint message from a reported one and expanding placeholders.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "complaints/Templates.h"
#include "filtering/DataFiles.h"
#include "message/Emails.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "tests/complaints/ComplaintTestSupport.h"

namespace tarnwell {
namespace {

// Holds the template fields the tests check; the member order matches FieldsOf's brace list and
// every expected-value initializer, so reordering one of them would mix values up.
struct TFields {
  int32_t Version;
  bool Response;
  std::string Name, Sender;
  bool InclSubject, InclHeaders, InclText;
  std::string Cc, Subject;
  std::vector<std::string> Lines;
};

TFields FieldsOf(const TTemplate& t) {
  return {t.Version,     t.Response, t.Name, t.Sender,  t.InclSubject,
          t.InclHeaders, t.InclText, t.Cc,   t.Subject, t.Lines};
}

// Compares each field separately rather than the whole struct, so a failure names the field that
// differs; TFields has no operator==.
void ExpectFields(const TTemplate& t, const TFields& expected) {
  const TFields actual = FieldsOf(t);
  EXPECT_EQ(actual.Version, expected.Version);
  EXPECT_EQ(actual.Response, expected.Response);
  EXPECT_EQ(actual.Name, expected.Name);
  EXPECT_EQ(actual.Sender, expected.Sender);
  EXPECT_EQ(actual.InclSubject, expected.InclSubject);
  EXPECT_EQ(actual.InclHeaders, expected.InclHeaders);
  EXPECT_EQ(actual.InclText, expected.InclText);
  EXPECT_EQ(actual.Cc, expected.Cc);
  EXPECT_EQ(actual.Subject, expected.Subject);
  EXPECT_EQ(actual.Lines, expected.Lines);
}

class TemplatesTest : public ::testing::Test {
 protected:
  // Takes a template name, not a path; the tests write the matching file as "<name>.txt" in the
  // folder.
  TTemplate Load(const std::string& name) {
    TTemplate t;
    t.LoadFromFile(name);
    return t;
  }
  // A fresh complaints folder for each test; TTemplate and TTemplates read and write their files
  // there.
  test::TComplaintsFolder folder;
};

// Every case must give the same fields. "$0300", "768" and "$300" are one version (hex 300 is
// 768), so "$" marks hexadecimal. A repeated key takes its later value (CC), keys must match
// exactly (lower-case "subject" is skipped), and unknown keys and lines without "=" are ignored.
// Lines may end in CRLF, LF or CR alone. A blank line ends the header block, and the rest becomes
// Lines even without a final line end. Only "Y" is true, so "y" and "Yes" both leave InclHeaders
// false.
TEST_F(TemplatesTest, CurrentFormatReadsKeysInAnyOrderAndOnlyExactSpellings) {
  const TFields expected{0x300, true, "Report",           "me@example.com", true,
                         false, true, "boss@example.com", "Spam",           {"Hello", "", "Bye"}};
  struct Case {
    const char* label;
    const char* text;
  } cases[] = {
      {"written order",
       "VERSION=$0300\r\nRESPONSE=Y\r\nNAME=Report\r\nSENDER=me@example.com\r\nINCLSUBJECT=Y\r\n"
       "INCLHEADERS=N\r\nINCLTEXT=Y\r\nCC=boss@example.com\r\nSUBJECT=Spam\r\n\r\nHello\r\n\r\n"
       "Bye\r\n"},
      {"shuffled, LF ends, later key wins, lower-case key and unknown lines ignored",
       "VERSION=768\nSUBJECT=Spam\nCC=first@example.com\nINCLTEXT=Y\nsubject=Wrong\n"
       "NAME=Report\nCOLOUR=blue\nno equals sign\nCC=boss@example.com\nSENDER=me@example.com\n"
       "RESPONSE=Y\nINCLSUBJECT=Y\n\nHello\n\nBye"},
      {"CR ends, booleans other than Y are false",
       "VERSION=$300\rINCLHEADERS=y\rINCLSUBJECT=Y\rINCLTEXT=Y\rRESPONSE=Y\rNAME=Report\r"
       "SENDER=me@example.com\rCC=boss@example.com\rSUBJECT=Spam\rINCLHEADERS=Yes\r\rHello\r\r"
       "Bye\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::WriteFileText(folder.File("Report.txt"), c.text);
    const std::string before = test::ReadFileText(folder.File("Report.txt"));
    ExpectFields(Load("Report"), expected);
    // Reading the file again after Load shows that a file at or above the current version is not
    // rewritten.
    EXPECT_EQ(test::ReadFileText(folder.File("Report.txt")), before) << "a current file stays";
  }
}

// A fresh TTemplate saves with version $0232, RESPONSE and INCLSUBJECT false and INCLTEXT true.
// Keys come in a fixed order with CRLF ends, and CC is written only when it is not empty. SUBJECT
// follows, then a blank line, then each text line ending in CRLF.
TEST_F(TemplatesTest, SavingWritesTheCurrentFormatWithCcOnlyWhenSet) {
  TTemplate t;
  t.Name = "Mine";
  t.Subject = "About your mail";
  t.Lines = {"Line one", "", "Line three"};
  t.InclHeaders = true;
  const std::string head =
      "VERSION=$0232\r\nRESPONSE=N\r\nNAME=Mine\r\nSENDER=\r\n"
      "INCLSUBJECT=N\r\nINCLHEADERS=Y\r\nINCLTEXT=Y\r\n";
  const std::string tail = "SUBJECT=About your mail\r\n\r\nLine one\r\n\r\nLine three\r\n";
  // The same template is saved twice under its Name, so the second save overwrites the first file.
  for (const std::string cc : {"", "boss@example.com"}) {
    SCOPED_TRACE(cc);
    t.Cc = cc;
    t.SaveToFile();
    // Saving sets the template's Version to the current one, the version the "$0232" line records.
    EXPECT_EQ(t.Version, CurrentTemplateVersion);
    EXPECT_EQ(test::ReadFileText(folder.File("Mine.txt")),
              head + (cc.empty() ? "" : "CC=" + cc + "\r\n") + tail);
  }
}

// A file with no VERSION line is read line by line: subject first, carbon copy second, text after
// that. Its Name comes from the file name, and InclHeaders is set true. A version below the
// current one is read as keys, as usual. In every case the template comes back at version 562
// (0x232) and is saved again under its NAME.
TEST_F(TemplatesTest, OlderFilesAreReadAndRewrittenInTheCurrentFormat) {
  struct Case {
    const char* label;
    const char* file;
    const char* text;
    TFields expected;
    const char* rewrittenAs;
  } cases[] = {
      {"no VERSION line: subject, carbon copy, text",
       "Old",
       "Buy now\r\nboss@example.com\r\nDear sir,\r\nstop.\r\n",
       {562,
        false,
        "Old",
        "",
        false,
        true,
        true,
        "boss@example.com",
        "Buy now",
        {"Dear sir,", "stop."}},
       "Old"},
      {"no VERSION line, no text",
       "Short",
       "Subject only\r\n\r\n",
       {562, false, "Short", "", false, true, true, "", "Subject only", {}},
       "Short"},
      {"a version below the current one",
       "Low",
       "VERSION=$0100\r\nNAME=Low\r\nSUBJECT=Hi\r\n\r\ntext\r\n",
       {562, false, "Low", "", false, false, true, "", "Hi", {"text"}},
       "Low"},
      {"a NAME that differs from the file name",
       "File",
       "VERSION=1\r\nNAME=Renamed\r\nSUBJECT=Hi\r\n\r\n",
       {562, false, "Renamed", "", false, false, true, "", "Hi", {}},
       "Renamed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = folder.File(std::string(c.file) + ".txt");
    test::WriteFileText(file, c.text);
    const TTemplate t = Load(c.file);
    ExpectFields(t, c.expected);
    // The file under the template's NAME must hold exactly FileText(), which shows the template
    // was written back in the current format.
    EXPECT_EQ(test::ReadFileText(folder.File(std::string(c.rewrittenAs) + ".txt")), t.FileText());
    // A NAME that differs from the file name writes a new file and leaves the old one untouched.
    if (std::string(c.file) != c.rewrittenAs) {
      EXPECT_EQ(test::ReadFileText(file), c.text) << "the old file stays";
    }
  }
}

// Each of these texts raises TError: a header block with no blank line after it, a headerless file
// with only one line, an empty file, and an unreadable VERSION value followed by a single line.
TEST_F(TemplatesTest, MissingOrDamagedFilesRaise) {
  struct Case {
    const char* label;
    const char* text;
  } cases[] = {
      {"header block not ended by an empty line", "VERSION=$0232\r\nNAME=X\r\nSUBJECT=Hi\r\n"},
      {"older format with one line", "Only a subject\r\n"},
      {"empty file", ""},
      {"unreadable version, then one line", "VERSION=abc\r\nSubject\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::WriteFileText(folder.File("Bad.txt"), c.text);
    EXPECT_THROW(Load("Bad"), TError);
  }
  // A template with no file raises as well.
  EXPECT_THROW(Load("Absent"), TError);
  // Saving refuses a name that would leave the folder and a name starting with a full stop. The
  // FileExists checks confirm that nothing was written before the throw.
  TTemplate unsafe;
  unsafe.Name = "../Escaped";
  EXPECT_THROW(unsafe.SaveToFile(), TError);
  EXPECT_FALSE(test::FileExists(folder.dir / "Escaped.txt"));
  unsafe.Name = ".Hidden";
  EXPECT_THROW(unsafe.SaveToFile(), TError);
  EXPECT_FALSE(test::FileExists(folder.dir / ".Hidden.txt"));
}

// Reload takes only the .txt files whose names do not start with a full stop, and it keeps going
// after a damaged one. Here the log gets five lines: an opening line, one indented line for each
// loaded template, one line naming the damaged file, and a closing line. Gamma is in the older
// headerless format and still loads under its file name.
TEST_F(TemplatesTest, ReloadReadsEveryTemplateFileLogsThemAndPassesOverDamagedOnes) {
  test::WriteFileText(folder.File("Alpha.txt"), test::TemplateText("Alpha", "A", "a\r\n"));
  test::WriteFileText(folder.File("Broken.txt"), "VERSION=$0232\r\nNAME=Broken\r\n");
  test::WriteFileText(folder.File("Gamma.txt"), "Old subject\r\n\r\ntext\r\n");
  test::WriteFileText(folder.File(".Hidden.txt"), test::TemplateText("Hidden", "H", ""));
  test::WriteFileText(folder.File("Recent.lst"), "");
  test::WriteFileText(folder.File("Notes.doc"), "");
  TTemplates templates;
  test::TLogCapture log;
  templates.Reload();
  EXPECT_EQ(templates.Names(), (std::vector<std::string>{"Alpha", "Gamma"}));
  const std::vector<std::string> texts = log.Texts();
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "Loading complaint templates");
  EXPECT_EQ(texts[1], "  Alpha");
  EXPECT_NE(texts[2].find("Broken.txt"), std::string::npos) << texts[2];
  EXPECT_EQ(texts[3], "  Gamma");
  EXPECT_EQ(texts[4], "Done loading complaint templates");

  // A second Reload replaces the loaded copy instead of keeping the first one. Find ignores case
  // and returns null for an unknown name.
  test::WriteFileText(folder.File("Alpha.txt"), test::TemplateText("Alpha", "A2", ""));
  templates.Reload();
  ASSERT_NE(templates.Find("alpha"), nullptr);
  EXPECT_EQ(templates.Find("ALPHA")->Subject, "A2");
  EXPECT_EQ(templates.Find("Beta"), nullptr);
}

// Add writes the file at once. Update after a rename deletes the old file, writes the new one and
// moves the lookup to the new name. A rename to a refused name throws and leaves the file and the
// list as they were. Remove ignores unknown names, matches without regard to case, and deletes the
// file.
TEST_F(TemplatesTest, AddUpdateAndRemoveKeepTheFilesInStep) {
  TTemplates templates;
  auto fresh = std::make_unique<TTemplate>();
  fresh->Name = "First name";
  fresh->Subject = "Hi";
  TTemplate* added = templates.Add(std::move(fresh));
  EXPECT_TRUE(test::FileExists(folder.File("First name.txt")));

  added->Name = "Second name";
  templates.Update(*added);
  EXPECT_FALSE(test::FileExists(folder.File("First name.txt")));
  EXPECT_TRUE(test::FileExists(folder.File("Second name.txt")));
  EXPECT_EQ(templates.Names(), std::vector<std::string>{"Second name"});
  EXPECT_EQ(templates.Find("second NAME"), added);
  EXPECT_EQ(templates.Find("First name"), nullptr);

  added->Subject = "Changed";
  templates.Update(*added);
  EXPECT_EQ(Load("Second name").Subject, "Changed");

  added->Name = "Bad/name";
  EXPECT_THROW(templates.Update(*added), TError);
  EXPECT_TRUE(test::FileExists(folder.File("Second name.txt"))) << "a failed rename loses nothing";
  EXPECT_EQ(templates.Names(), std::vector<std::string>{"Second name"});
  // The failed Update left the refused name on the object, so it is set back before the steps that
  // follow.
  added->Name = "Second name";

  templates.Remove("Nothing like it");
  EXPECT_EQ(templates.Count(), 1);
  templates.Remove("SECOND name");
  EXPECT_EQ(templates.Count(), 0);
  EXPECT_TRUE(templates.Names().empty());
  EXPECT_FALSE(test::FileExists(folder.File("Second name.txt")));
}

// The 150-character subject is cut to 100 characters when it is appended in parentheses. The
// template lines always end with an empty line. The reported message's headers come next when
// asked for, followed by one empty line, and then its body lines. The built message carries a
// single Subject header, and with Sender and Cc empty it has no From, Cc or To.
TEST_F(TemplatesTest, BuildMessageAppendsWhatTheTemplateAsksFor) {
  auto reported = test::Message("From: x@spam.example\nSubject: " + std::string(150, 's') +
                                "\nX-Mailer: Bulk\n\nBuy\nnow\n");
  TTemplate t;
  t.Subject = "Complaint";
  t.Lines = {"Dear sir,", "stop."};
  // The reported message lists three header lines (From, Subject, X-Mailer), and the expected
  // bodies copy them as its Headers gives them.
  const std::vector<std::string> headers = reported->Headers.Lines();
  struct Case {
    bool inclSubject, inclHeaders, inclText;
    std::string subject;
    std::vector<std::string> body;
  } cases[] = {
      {false, false, false, "Complaint", {"Dear sir,", "stop.", ""}},
      {true,
       false,
       true,
       "Complaint (" + std::string(100, 's') + ")",
       {"Dear sir,", "stop.", "", "Buy", "now"}},
      {false,
       true,
       false,
       "Complaint",
       {"Dear sir,", "stop.", "", headers[0], headers[1], headers[2], ""}},
      {false,
       true,
       true,
       "Complaint",
       {"Dear sir,", "stop.", "", headers[0], headers[1], headers[2], "", "Buy", "now"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inclSubject << c.inclHeaders << c.inclText);
    t.InclSubject = c.inclSubject;
    t.InclHeaders = c.inclHeaders;
    t.InclText = c.inclText;
    const auto message = t.BuildMessage(*reported);
    EXPECT_EQ(message->Subject, c.subject);
    EXPECT_EQ(message->Headers.Lines(), std::vector<std::string>{"Subject: " + c.subject});
    EXPECT_EQ(message->Body, c.body);
    EXPECT_TRUE(message->From.empty());
    EXPECT_TRUE(message->Cc.empty());
    EXPECT_TRUE(message->To.empty());
  }
  // Sender is copied as written, with its placeholder left unexpanded, and Cc becomes a single
  // entry without being split at the comma.
  t.Sender = "Desk <desk@%EMAIL>";
  t.Cc = "boss@example.com, other@example.com";
  const auto message = t.BuildMessage(*reported);
  EXPECT_EQ(message->From, t.Sender);
  EXPECT_EQ(message->Cc, std::vector<std::string>{t.Cc});
}

// Placeholders match without regard to case, but each one replaces only its first occurrence in
// the line, so a later copy stays in either spelling. A lone "%" and an empty text pass through
// unchanged.
TEST_F(TemplatesTest, EachPlaceholderReplacesOnlyItsFirstOccurrenceInEachLine) {
  const std::vector<TMacro> macros = {{"%DATETIME", "Mon, 5 Jan 2004 22:20:00 +0100"},
                                      {"%EMAIL", "me@example.com"},
                                      {"%POP3", "pop.example.com"}};
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"To %EMAIL and %email", "To me@example.com and %email"},
      {"To %email and %EMAIL", "To me@example.com and %EMAIL"},
      {"%eMaIl", "me@example.com"},
      {"%pop3 on %DateTime for %Email",
       "pop.example.com on Mon, 5 Jan 2004 22:20:00 +0100 for "
       "me@example.com"},
      {"no placeholder, 100% sure", "no placeholder, 100% sure"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandMacroText(c.text, macros), c.expected) << c.text;

  // With the manual clock in place, StandardMacros gives exactly two entries, in order: the
  // clock's current time formatted as a message date, and the address passed in.
  test::TManualClock clock;
  const std::vector<TMacro> standard = StandardMacros("me@example.com");
  ASSERT_EQ(standard.size(), 2u);
  EXPECT_EQ(standard[0].Name, "%DATETIME");
  EXPECT_EQ(standard[0].Value, FormatMessageDate(clock.Now()));
  EXPECT_EQ(standard[1].Name, "%EMAIL");
  EXPECT_EQ(standard[1].Value, "me@example.com");
}

// InstallDataFiles copies each shipped template unchanged into the complaints folder. Each of the
// three default names in TSettings then loads at the current version, and FileText reproduces the
// shipped text exactly. Each has a subject and uses %EMAIL in some line. The admin and removal
// templates include the headers, and the removal one also includes the text.
TEST_F(TemplatesTest, ShippedTemplatesInstallAndLoadAsTheDefaults) {
  ASSERT_TRUE(InstallDataFiles());
  const TSettings defaults;
  TTemplates templates;
  templates.Reload();
  for (const std::string& name :
       {defaults.UserComplaint, defaults.AdminComplaint, defaults.RemoveComplaint}) {
    SCOPED_TRACE(name);
    const std::string file = folder.File(name + ".txt");
    ASSERT_TRUE(test::FileExists(file));
    const std::string shipped =
        test::ReadFileText(TProgramFolders::DataFolder() + "Complaints/" + name + ".txt");
    EXPECT_EQ(test::ReadFileText(file), shipped);
    const TTemplate* t = templates.Find(name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name, name);
    EXPECT_EQ(t->Version, CurrentTemplateVersion);
    EXPECT_EQ(t->FileText(), shipped) << "shipped in the current format as written";
    EXPECT_FALSE(t->Subject.empty());
    EXPECT_TRUE(std::any_of(t->Lines.begin(), t->Lines.end(), [](const std::string& line) {
      return line.find("%EMAIL") != std::string::npos;
    }));
  }
  EXPECT_TRUE(templates.Find(defaults.AdminComplaint)->InclHeaders);
  EXPECT_TRUE(templates.Find(defaults.RemoveComplaint)->InclHeaders);
  EXPECT_TRUE(templates.Find(defaults.RemoveComplaint)->InclText);
}

}  // namespace
}  // namespace tarnwell

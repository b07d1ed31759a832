/*
 * Tests the two checks on a complaint template's entries: which characters a template name may
 * hold, and which single refusal CheckTemplateEntries gives for a description and subject set
 * against the names already taken.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "complaints/TemplateFields.h"

namespace tarnwell {
namespace {

// The first list must pass and the second must fail; the refused names include path separators,
// the wildcard and redirection signs, a tab, control codes, and byte sequences that are cut short
// or fall outside the accepted letters.
TEST(TemplateFieldsTest, ADescriptionHoldsPrintableCharactersButTheNineAndLatinLetters) {
  for (const char* name :
       {"Standard user complaint", "Résumé, ü & ÿ (2)", "a~b{c}[d]#e%f!", "\xC2\xA0non-breaking"})
    EXPECT_TRUE(IsAllowedTemplateName(name)) << name;
  for (const char* name :
       {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "tab\there", "\x7F",
        "\xC2\x80", "\xE2\x82\xAC uro", "\xC4\x80", "\xFF", "\xC3", "\xC3("})
    EXPECT_FALSE(IsAllowedTemplateName(name)) << name;
}

// The rows show the order of the checks: a blank description is reported before the subject, a
// blank subject before bad characters in the description, and a leading full stop (" .hidden",
// after trimming) before a taken name. Names are compared trimmed and without regard to case, so
// "short NOTE " matches "Short note", while " Short note, longer" only starts like one and passes.
TEST(TemplateFieldsTest, OkRefusesABlankFieldFirstThenTheCharactersOrAFullStopFirstThenATakenName) {
  const std::string blank = "You cannot leave this field blank.";
  const std::string characters = "You cannot use these characters:\r\\ / : * ? \" < > |";
  const std::vector<std::string> others = {"Standard user complaint", "Short note"};
  const struct {
    const char* description;
    const char* subject;
    std::optional<TTemplateField> field;
    std::string text;
  } cases[] = {
      {"", "", TTemplateField::Description, blank},
      {"  ", "Spam", TTemplateField::Description, blank},
      {"Mine/yours", " ", TTemplateField::Subject, blank},
      {"Mine/yours", "Spam", TTemplateField::Description, characters},
      {" .hidden", "Spam", TTemplateField::Description, kTemplateNameHidden},
      {"short NOTE ", "Spam", TTemplateField::Description, kTemplateNameTaken},
      {" Short note, longer", "Spam", {}, ""},
  };
  for (const auto& c : cases) {
    const auto refusal = CheckTemplateEntries(c.description, c.subject, others);
    // ASSERT ends the test when the presence differs, so *c.field below is never read from an
    // empty optional.
    ASSERT_EQ(refusal.has_value(), c.field.has_value()) << c.description;
    if (!refusal) continue;
    EXPECT_EQ(refusal->Field, *c.field) << c.description;
    EXPECT_EQ(refusal->Text, c.text) << c.description;
  }
}

}  // namespace
}  // namespace tarnwell

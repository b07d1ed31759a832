#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// How the complaint-message editor takes a template's fields.

// The description, the subject and the carbon copy hold at most this many characters.
inline constexpr int kTemplateFieldLength = 70;

enum class TTemplateField { Description, Subject };

struct TTemplateRefusal {
  TTemplateField Field;
  std::string Text;
};

// "You cannot use these characters:", a line break and the nine characters a description,
// which names the template's file, cannot hold.
extern const char* const kTemplateNameCharacters;
// A description that begins with a full stop: its file would be hidden, and the folder is read
// without hidden files.
extern const char* const kTemplateNameHidden;
// A description that another template of the folder has already.
extern const char* const kTemplateNameTaken;
// The question before a template is deleted.
extern const char* const kRemoveTemplateQuestion;

// Whether the description (UTF-8) holds only the characters 32 to 126 but the nine, and 160
// to 255.
[[nodiscard]] bool IsAllowedTemplateName(std::string_view description);

// The first entry OK refuses: a description or subject blank after trimming (in that order),
// then a description with a character it cannot hold or that begins with a full stop, then one
// that names another template
// (one of `otherNames`, case ignored, whose file it would replace); none when they pass.
[[nodiscard]] std::optional<TTemplateRefusal> CheckTemplateEntries(
    std::string_view description, std::string_view subject,
    const std::vector<std::string>& otherNames);

}  // namespace tarnwell

/*
 * Checks the editor's template fields before a template is taken: blank fields first, then the
 * trimmed description through IsAllowedTemplateName, which decodes UTF-8 with NextCharacter, then
 * against the other names.
 */
#include "complaints/TemplateFields.h"

#include "message/QStrings.h"
#include "shell/FieldChecks.h"

namespace tarnwell {

namespace {

constexpr std::string_view kForbidden = "\\/:*?\"<>|";

// The next character of UTF-8 text, or -1 for a byte that starts none.
long NextCharacter(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
  // continuation byte or 0xF8 and above gives 0.
  int length = first < 0x80             ? 1
               : (first & 0xE0) == 0xC0 ? 2
               : (first & 0xF0) == 0xE0 ? 3
               : (first & 0xF8) == 0xF0 ? 4
                                        : 0;
  // A bad lead byte or a sequence running past the end skips only that one byte, so decoding
  // resumes at the next.
  if (length == 0 || at + static_cast<size_t>(length) > text.size()) {
    ++at;
    return -1;
  }
  // The mask keeps the lead byte's payload bits: for length 2, 0x7F >> 2 is 0x1F, so 0xC3 0xA9
  // gives 3 << 6 | 0x29 = 233.
  long code = length == 1 ? first : first & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // Each following byte must be 10xxxxxx; a bad one gives -1 and advances only past the lead
    // byte.
    if ((byte(at + static_cast<size_t>(i)) & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    code = code << 6 | (byte(at + static_cast<size_t>(i)) & 0x3F);
  }
  at += static_cast<size_t>(length);
  return code;
}

}  // namespace

const char* const kTemplateNameCharacters = "You cannot use these characters:\r\\ / : * ? \" < > |";

const char* const kTemplateNameHidden = "A description cannot begin with a full stop.";

const char* const kTemplateNameTaken =
    "There is already a complaint message with this description.\r\rPlease choose another "
    "description.";

const char* const kRemoveTemplateQuestion = "Are you sure that you want to delete this message?";

bool IsAllowedTemplateName(std::string_view description) {
  for (size_t at = 0; at < description.size();) {
    const long code = NextCharacter(description, at);
    const bool plain = code >= 32 && code <= 126 &&
                       kForbidden.find(static_cast<char>(code)) == std::string_view::npos;
    // -1 from an undecodable byte, control characters, 127 to 159 and any code above 255 all fail
    // here.
    if (!plain && !(code >= 160 && code <= 255)) return false;
  }
  return true;
}

std::optional<TTemplateRefusal> CheckTemplateEntries(std::string_view description,
                                                     std::string_view subject,
                                                     const std::vector<std::string>& otherNames) {
  if (IsBlankField(description))
    return TTemplateRefusal{TTemplateField::Description, std::string(kBlankField)};
  if (IsBlankField(subject))
    return TTemplateRefusal{TTemplateField::Subject, std::string(kBlankField)};
  // The blank check passed, so the trimmed name has a first character for the full-stop test.
  const std::string name = Trim(description);
  if (!IsAllowedTemplateName(name))
    return TTemplateRefusal{TTemplateField::Description, kTemplateNameCharacters};
  if (name.front() == '.')
    return TTemplateRefusal{TTemplateField::Description, kTemplateNameHidden};
  for (const std::string& other : otherNames)
    if (SameText(other, name))
      return TTemplateRefusal{TTemplateField::Description, kTemplateNameTaken};
  return std::nullopt;
}

}  // namespace tarnwell

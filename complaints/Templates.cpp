/*
 * Keeps complaint-message templates as .txt files of the complaints folder. TTemplate parses and
 * writes a file's text, loads by file name, rewrites older formats at once, and builds a complaint
 * from a reported message. TTemplates holds the templates with a parallel list of their names,
 * searched with case ignored, and saves or deletes files as entries change.
 */
#include "complaints/Templates.h"

#include <cstdio>

#include "message/Emails.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "shell/LogFile.h"
#include "shell/ProgramFolders.h"

namespace tarnwell {

namespace {

// Decimal, or hexadecimal after "$" (up to eight digits, read as a 32-bit pattern).
bool ParseVersion(std::string_view text, int32_t& value) {
  // "$0002" gives 2 and "$FFFFFFFF" gives -1, the 32-bit pattern kept; decimal text must fit in 32
  // bits.
  if (!text.empty() && text.front() == '$') {
    const std::string_view digits = text.substr(1);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t number = 0;
    for (const char c : digits) {
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else
        return false;
      number = number * 16 + static_cast<uint32_t>(digit);
    }
    value = static_cast<int32_t>(number);
    return true;
  }
  int64_t number = 0;
  if (!ToInteger(text, number) || number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<int32_t>(number);
  return true;
}

const char* YesNo(bool flag) { return flag ? "=Y" : "=N"; }

TTemplates*& InstalledTemplates() {
  // Null until InstallTemplates sets it; Templates() then uses its own static collection.
  static TTemplates* installed = nullptr;
  return installed;
}

}  // namespace

std::string TemplateFileName(std::string_view name) {
  // A name that begins with a full stop would make a hidden file, which loading passes over.
  if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    throw TError("\"" + std::string(name) + "\" cannot be used as the name of a message template.");
  return TProgramFolders::ComplaintsFolder() + std::string(name) + ".txt";
}

bool TTemplate::ParseFileText(std::string_view text) {
  std::vector<std::string> lines = SplitTextLines(text);
  // Name survives the reset because a file may have no NAME line; LoadFromFile sets it from the
  // file name first.
  std::string name = std::move(Name);
  *this = TTemplate();
  Name = std::move(name);
  size_t next = 0;
  if (!lines.empty()) {
    const std::string& first = lines.front();
    const size_t equals = first.find('=');
    // Only a first line whose key is exactly VERSION counts; it is consumed even when its number
    // does not parse.
    if (equals != std::string::npos && first.compare(0, equals, "VERSION") == 0) {
      int32_t version = 0;
      if (ParseVersion(std::string_view(first).substr(equals + 1), version)) Version = version;
      next = 1;
    }
  }
  // A positive version means key=value lines up to the first empty line; otherwise a subject line
  // and a carbon-copy line come first.
  if (Version > 0) {
    for (; next < lines.size() && !lines[next].empty(); ++next) {
      const std::string& line = lines[next];
      const size_t equals = line.find('=');
      // Lines without "=" and unknown keys are passed over; a repeated key overwrites the earlier
      // value, and only exactly "Y" sets a flag.
      if (equals == std::string::npos) continue;
      const std::string_view key = std::string_view(line).substr(0, equals);
      std::string value = line.substr(equals + 1);
      if (key == "NAME")
        Name = std::move(value);
      else if (key == "INCLSUBJECT")
        InclSubject = value == "Y";
      else if (key == "INCLHEADERS")
        InclHeaders = value == "Y";
      else if (key == "INCLTEXT")
        InclText = value == "Y";
      else if (key == "CC")
        Cc = std::move(value);
      else if (key == "SUBJECT")
        Subject = std::move(value);
      else if (key == "RESPONSE")
        Response = value == "Y";
      else if (key == "SENDER")
        Sender = std::move(value);
    }
    // A header with no empty line after it leaves no body, and the file counts as damaged.
    if (next == lines.size()) return false;
    ++next;
  } else {
    // next is at most the line count here, so the subtraction cannot wrap; fewer than two lines
    // make the file damaged.
    if (lines.size() - next < 2) return false;
    Subject = lines[next];
    Cc = lines[next + 1];
    InclHeaders = true;
    next += 2;
  }
  Lines.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(next)),
               std::make_move_iterator(lines.end()));
  return true;
}

std::string TTemplate::FileText() const {
  char version[16];
  // At least four hex digits: version 3 is written "VERSION=$0003", which ParseVersion reads back
  // through its "$" branch.
  std::snprintf(version, sizeof version, "%04X", static_cast<unsigned>(Version));
  std::string text = std::string("VERSION=$") + version + "\r\n";
  text += std::string("RESPONSE") + YesNo(Response) + "\r\n";
  text += "NAME=" + Name + "\r\n";
  text += "SENDER=" + Sender + "\r\n";
  text += std::string("INCLSUBJECT") + YesNo(InclSubject) + "\r\n";
  text += std::string("INCLHEADERS") + YesNo(InclHeaders) + "\r\n";
  text += std::string("INCLTEXT") + YesNo(InclText) + "\r\n";
  if (!Cc.empty()) text += "CC=" + Cc + "\r\n";
  text += "SUBJECT=" + Subject + "\r\n";
  text += "\r\n";
  for (const std::string& line : Lines) text += line + "\r\n";
  return text;
}

void TTemplate::LoadFromFile(std::string_view name) {
  // A NAME line in the file overrides this file-derived name.
  Name = std::string(name);
  const std::string path = TemplateFileName(name);
  std::string text;
  if (!ReadWholeFile(path, text))
    throw TError("The message template \"" + path + "\" cannot be read.");
  if (!ParseFileText(text)) throw TError("The message template \"" + path + "\" is damaged.");
  if (Version >= CurrentTemplateVersion) return;
  // The template was read; failing to rewrite it in the current format must not lose it.
  try {
    SaveToFile();
  } catch (const TError& e) {
    ProgramLog().Add(e.what());
  }
}

void TTemplate::SaveToFile() {
  const std::string path = TemplateFileName(Name);
  // Raising the version before FileText makes the written header match the current format.
  if (Version < CurrentTemplateVersion) Version = CurrentTemplateVersion;
  ForceDirectories(TProgramFolders::ComplaintsFolder());
  WriteFileAtomic(path, FileText());
}

std::unique_ptr<TEmail> TTemplate::BuildMessage(const TEmail& reported) const {
  auto message = std::make_unique<TEmail>();
  message->Subject = Subject;
  // The reported subject is cut to its first 100 bytes and appended in parentheses.
  if (InclSubject) message->Subject += " (" + reported.Subject.substr(0, 100) + ")";
  message->Headers.Add("Subject: " + message->Subject);
  if (!Sender.empty()) message->From = Sender;
  if (!Cc.empty()) message->Cc.push_back(Cc);
  std::vector<std::string>& body = message->Body;
  body = Lines;
  // The empty line after the template text is added even when nothing follows it.
  body.emplace_back();
  if (InclHeaders) {
    const std::vector<std::string>& headers = reported.Headers.Lines();
    body.insert(body.end(), headers.begin(), headers.end());
    body.emplace_back();
  }
  if (InclText) body.insert(body.end(), reported.Body.begin(), reported.Body.end());
  message->BodyState = TEmail::bsRetrieved;
  message->BodyLoaded = true;
  return message;
}

void TTemplates::Reload() {
  ProgramLog().Add("Loading complaint templates");
  Clear();
  for (const std::string& file : ListFiles(TProgramFolders::ComplaintsFolder(), ".txt")) {
    // Passes over a bare ".txt" and names starting with a full stop, which TemplateFileName
    // refuses anyway.
    if (file.size() <= 4 || file.front() == '.') continue;
    const std::string candidate = file.substr(0, file.size() - 4);
    auto item = std::make_unique<TTemplate>();
    try {
      item->LoadFromFile(candidate);
    } catch (const TError& e) {
      // One damaged file must not hide the templates after it.
      ProgramLog().Add(e.what());
      continue;
    }
    names_.push_back(item->Name);
    ProgramLog().Add("  " + item->Name);
    items_.push_back(std::move(item));
  }
  ProgramLog().Add("Done loading complaint templates");
}

TTemplate* TTemplates::Add(std::unique_ptr<TTemplate> item) {
  TTemplate* added = item.get();
  names_.push_back(item->Name);
  items_.push_back(std::move(item));
  added->SaveToFile();
  return added;
}

void TTemplates::Update(TTemplate& item) {
  // The item is found by address, because the caller may already have changed its Name and names_
  // still holds the old one.
  size_t index = 0;
  while (index < items_.size() && items_[index].get() != &item) ++index;
  // The new file is written before the old one goes, so a failed save keeps the template.
  item.SaveToFile();
  if (index == items_.size()) return;
  const std::string oldName = names_[index];
  names_[index] = item.Name;
  // A rename would leave the old file behind; a failure to delete it is ignored.
  if (oldName != item.Name) {
    try {
      DeleteFileAt(TemplateFileName(oldName));
    } catch (const TError&) {
    }
  }
}

void TTemplates::Remove(std::string_view name) {
  const int index = IndexOf(name);
  if (index < 0) return;
  const auto i = static_cast<size_t>(index);
  // The stored spelling names the file: file names keep their case here.
  const std::string stored = names_[i];
  items_.erase(items_.begin() + index);
  names_.erase(names_.begin() + index);
  try {
    DeleteFileAt(TemplateFileName(stored));
  } catch (const TError&) {
  }
}

TTemplate* TTemplates::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[static_cast<size_t>(index)].get();
}

void TTemplates::Clear() {
  items_.clear();
  names_.clear();
}

int TTemplates::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (SameText(names_[i], name)) return static_cast<int>(i);
  return -1;
}

TTemplates& Templates() {
  static TTemplates defaults;
  TTemplates* installed = InstalledTemplates();
  return installed ? *installed : defaults;
}

// Null goes back to the built-in collection; the installed one is not owned here and must outlive
// its use.
void InstallTemplates(TTemplates* templates) { InstalledTemplates() = templates; }

std::vector<TMacro> StandardMacros(std::string_view email) {
  // Each call formats the clock's current time, so %DATETIME gets a fresh value.
  return {{"%DATETIME", FormatMessageDate(TClock::Current().Now())},
          {"%EMAIL", std::string(email)}};
}

}  // namespace tarnwell

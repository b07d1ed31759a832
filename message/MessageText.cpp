/*
 * Turns raw message text into lines and fills a TEmail from it. LineAt is the one place that finds
 * a line end, so the splitter, the header parser and ForEachMessageLine all see the same lines.
 * The splitter that fills a vector reuses the strings already in it, and a caller's spare pool, so
 * that parsing many messages in turn allocates little.
 */
#include "message/MessageText.h"

#include "message/Emails.h"
#include "message/MIME.h"
#include "message/QStrings.h"

namespace tarnwell {

namespace {

// The line that starts at `start`, without its CR LF or LF; `next` is where the one after it
// starts (past the end after the last line).
std::string_view LineAt(std::string_view text, size_t start, size_t& next) {
  const size_t end = text.find('\n', start);
  // Without a LF, `next` is one past the end, so the caller's loop stops and substr, which clamps
  // its length, takes the rest of the text.
  next = end == std::string_view::npos ? text.size() + 1 : end + 1;
  return WithoutLineEnd(text.substr(start, next - start));
}

}  // namespace

std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string> SplitMessageLines(std::string_view text) {
  std::vector<std::string> lines;
  SplitMessageLines(text, lines);
  return lines;
}

void SplitMessageLines(std::string_view text, std::vector<std::string>& lines,
                       std::vector<std::string>* spare) {
  size_t count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t next = 0;
    const std::string_view line = LineAt(text, start, next);
    start = next;
    if (count == lines.size()) {
      if (spare && !spare->empty()) {
        lines.push_back(std::move(spare->back()));
        spare->pop_back();
      } else {
        lines.emplace_back();
      }
    }
    lines[count].assign(line);
    ++count;
  }
  // Without a pool the surplus strings are dropped; with one they are moved there and keep their
  // memory.
  if (!spare) {
    lines.resize(count);
    return;
  }
  while (lines.size() > count) {
    spare->push_back(std::move(lines.back()));
    lines.pop_back();
  }
}

void ParseMessageText(std::string_view text, TEmail& email, std::vector<std::string>* spare) {
  const size_t body = ParseMessageHeaders(text, email);
  SplitMessageLines(text.substr(body), email.Body, spare);
  email.BodyState = TEmail::bsRetrieved;
  email.BodyLoaded = true;
}

size_t ParseMessageHeaders(std::string_view text, TEmail& email) {
  // The header lines end at the first empty line.
  std::vector<std::string> headerLines;
  size_t start = 0;
  size_t body = text.size();
  while (start < text.size()) {
    size_t next = 0;
    const std::string_view line = LineAt(text, start, next);
    if (line.empty()) {
      // An empty last line without a LF gives next = size + 1. The clamp keeps text.substr(body)
      // from throwing and leaves an empty body.
      body = std::min(next, text.size());
      break;
    }
    headerLines.emplace_back(line);
    start = next;
  }
  // Continuation lines are joined before THeaders sees them, so each header is one entry when its
  // encoded words are decoded and ParseHeaders reads the fields.
  UnfoldLines(headerLines);
  email.Headers = THeaders(std::move(headerLines));
  TDeMIME decoder;
  decoder.DecodeHeaders(email.Headers);
  email.ParseHeaders();
  email.Length = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  return body;
}

}  // namespace tarnwell

/*
 * Sorts a visitor's message into one form by testing for markup in a fixed order. ParseWebMessage
 * first turns every "&nbsp;" into a blank, then looks for a picture, a WeChat picture and a file
 * offer. What is left goes to ParseText, which asks the caller's resolver about each marker and
 * shrinks the known ones to blanks. Names taken from an address or a label pass through
 * SafeFileName.
 */
#include "ui/webchat/ZTWebMessage.h"

namespace {

// The search resumes after the inserted text, so a replacement is not scanned again; what must not
// be empty, or the loop would not end.
void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The text between the first occurrence of opener (which ends with a double quote) and the last
// double quote of the text; false when either is missing.
bool QuotedAfter(const std::wstring& text, const std::wstring& opener, std::wstring& value, size_t& lastQuote) {
  const size_t open = text.find(opener);
  if (open == std::wstring::npos) return false;
  const size_t start = open + opener.size();
  const size_t close = text.rfind(L'"');
  // When the opener's own quote is the last one, close is start - 1 and there is no value to cut.
  if (close == std::wstring::npos || close < start) return false;
  value = text.substr(start, close - start);
  lastQuote = close;
  return true;
}

void ParseText(ZTWebMessage& message, const ZTEmotionResolver& emotions) {
  std::wstring& text = message.text;
  size_t from = 0;
  size_t floor = 0;  // a marker never takes in the blank of an emotion before it
  int taken = 0;
  while (from < text.size()) {
    const size_t close = text.find(L']', from);
    if (close == std::wstring::npos) break;
    const size_t open = text.rfind(L'[', close);
    // With "[[a]]" and a picture for "[a]", the text becomes "[ ]" and floor 2; the outer bracket
    // at 0 is then passed over and the emotion keeps its blank.
    if (open == std::wstring::npos || open < floor) {
      from = close + 1;
      continue;
    }
    const std::wstring marker = text.substr(open, close - open + 1);
    ZTEmotionPicture picture = emotions ? emotions(marker) : ZTEmotionPicture{};
    if (picture.path.empty()) {
      from = close + 1;
      continue;
    }
    ZTWebMessage::Emotion emotion;
    emotion.name = std::move(picture.name);
    emotion.path = std::move(picture.path);
    // In "a[x]b[y]" with both known, the second marker opens at 3 in the shortened text; the one
    // emotion taken before it makes its position 4.
    emotion.position = static_cast<int>(open) + taken;
    message.emotions.push_back(std::move(emotion));
    ++taken;
    // The marker shrinks to one blank, so the walk always ends.
    text.replace(open, marker.size(), L" ");
    floor = open + 1;
  }
}

}  // namespace

std::wstring SafeFileName(const std::wstring& name) {
  std::wstring out = name.substr(0, 200);
  bool onlyDots = true;
  for (wchar_t& c : out) {
    if (c < 0x20 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
        c == L'>' || c == L'|') {
      c = L'_';
    }
    // Tested after the replacement, so "/" counts as "_" and not as a dot; an empty name leaves
    // onlyDots true.
    if (c != L'.') onlyDots = false;
  }
  if (onlyDots) return L"picture";
  return out;
}

ZTWebMessage ParseWebMessage(const std::wstring& input, const ZTEmotionResolver& emotions) {
  ZTWebMessage message;
  std::wstring text = input;
  ReplaceAll(text, L"&nbsp;", L" ");
  size_t lastQuote = 0;
  if (text.find(L"<img") != std::wstring::npos) {
    message.form = ZTWebMessage::kNothing;
    std::wstring url;
    if (!QuotedAfter(text, L"src=\"", url, lastQuote)) return message;
    const size_t slash = url.rfind(L'/');
    if (slash == std::wstring::npos) return message;
    message.form = ZTWebMessage::kPicture;
    message.url = url;
    message.name = SafeFileName(url.substr(slash + 1));
    return message;
  }
  if (text.find(L"wximg") != std::wstring::npos) {
    // "<wximg>" before the address and "</wximg>" after it.
    message.form = ZTWebMessage::kNothing;
    // The tags are 7 and 8 characters long: "<wximg>abc</wximg>" has 18, which leaves 3 from
    // offset 7.
    if (text.size() <= 15) return message;
    message.form = ZTWebMessage::kWeChat;
    message.url = text.substr(7, text.size() - 15);
    return message;
  }
  if (text.find(L"<a") != std::wstring::npos) {
    message.form = ZTWebMessage::kNothing;
    std::wstring url;
    if (!QuotedAfter(text, L"href=\"", url, lastQuote)) return message;
    // Steps over the closing quote and the ">" after it; a label without "</a>" runs to the end of
    // the text.
    const size_t start = lastQuote + 2;
    std::wstring name;
    if (start < text.size()) {
      const size_t end = text.find(L"</a>", start);
      name = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    }
    message.form = ZTWebMessage::kFile;
    message.url = url;
    message.name = SafeFileName(name);
    return message;
  }
  message.text = std::move(text);
  ParseText(message, emotions);
  return message;
}

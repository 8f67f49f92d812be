/*
 * Turns text with one-letter tags in braces or angle brackets into runs, the plain text without
 * tags, and link targets. The parse goes once from left to right: text gathers until a tag, is
 * stored under the formatting in force, and then the tag changes that formatting or adds a run of
 * its own. Fonts and colours are stacks, bold and underline are counters, and at most one link is
 * open at a time.
 */
#include "dui/UIMarkup.h"

#include <cwchar>
#include <vector>

#include "dui/UIBase.h"

namespace DuiLib {
namespace {

// The formatting in force at the current point of the parse. Empty stacks stand for font -1 and
// colour 0; link is an index into out.links, or -1 outside a link.
struct State {
  std::vector<int> fonts;
  std::vector<DWORD> colors;
  int bold = 0;
  int underline = 0;
  int link = -1;
};

std::wstring Trim(const std::wstring& text) {
  size_t b = text.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return L"";
  size_t e = text.find_last_not_of(L" \t");
  return text.substr(b, e - b + 1);
}

// Text with the same formatting as the text run before it joins that run, so a rejected tag such
// as {hello} does not split its line into pieces.
void AddText(ParsedText& out, const State& state, const std::wstring& text) {
  if (text.empty()) return;
  out.plain += text;
  if (!out.runs.empty()) {
    TextRun& last = out.runs.back();
    bool same = last.kind == TextRun::kText && last.font == (state.fonts.empty() ? -1 : state.fonts.back()) &&
                last.color == (state.colors.empty() ? 0 : state.colors.back()) && last.bold == (state.bold > 0) &&
                last.underline == (state.underline > 0) && last.link == state.link;
    if (same) {
      last.text += text;
      return;
    }
  }
  TextRun run;
  run.kind = TextRun::kText;
  run.text = text;
  run.font = state.fonts.empty() ? -1 : state.fonts.back();
  run.color = state.colors.empty() ? 0 : state.colors.back();
  run.bold = state.bold > 0;
  run.underline = state.underline > 0;
  run.link = state.link;
  out.runs.push_back(run);
}

// Applies one tag; false when it is no tag of the markup (it is then shown as text).
bool ApplyTag(ParsedText& out, State& state, const std::wstring& body, std::vector<size_t>& linkTextStarts) {
  if (body.empty()) return false;
  bool closing = body[0] == L'/';
  std::wstring rest = closing ? body.substr(1) : body;
  if (rest.empty()) return false;
  wchar_t name = rest[0];
  std::wstring arg = Trim(rest.substr(1));
  // In {f 2} a space follows the letter and the tag goes on; {bold} fails here and is shown as
  // written.
  if (rest.size() > 1 && rest[1] != L' ') return false;  // a word, not a one-letter tag
  switch (name) {
    case L'a':
      if (closing) {
        if (state.link < 0) return true;
        std::wstring& target = out.links[static_cast<size_t>(state.link)];
        // A link without a target takes the text it shows: {a}home{/a} gets the target home. The
        // last start belongs to the open link, as both lists grow together.
        if (target.empty()) target = out.plain.substr(linkTextStarts.back());
        state.link = -1;
        return true;
      }
      if (state.link >= 0) return true;  // no nested links
      out.links.push_back(arg);
      linkTextStarts.push_back(out.plain.size());
      state.link = static_cast<int>(out.links.size() - 1);
      return true;
    case L'f':
      if (closing) {
        if (!state.fonts.empty()) state.fonts.pop_back();
      } else {
        // An empty font still pushes an entry, so the closing tag takes off this one and not an
        // outer font.
        state.fonts.push_back(arg.empty() ? -1 : static_cast<int>(std::wcstol(arg.c_str(), nullptr, 10)));
      }
      return true;
    case L'c':
      if (closing) {
        if (!state.colors.empty()) state.colors.pop_back();
      } else {
        state.colors.push_back(ParseColor(arg.c_str()));
      }
      return true;
    case L'b':
      // Counting keeps y bold in {b}{b}x{/b}y{/b}, and a stray closing tag leaves the count at
      // zero.
      state.bold += closing ? (state.bold > 0 ? -1 : 0) : 1;
      return true;
    case L'u':
      state.underline += closing ? (state.underline > 0 ? -1 : 0) : 1;
      return true;
    case L's':
    case L'p':
      return true;  // selection and paragraph marks change no text
    case L'n': {
      if (closing) return true;
      TextRun run;
      run.kind = TextRun::kNewLine;
      out.runs.push_back(run);
      out.plain += L'\n';
      return true;
    }
    case L'i': {
      if (closing) return true;
      TextRun run;
      run.kind = TextRun::kImage;
      run.image = arg;
      run.link = state.link;
      out.runs.push_back(run);
      return true;
    }
    case L'x': {
      if (closing) return true;
      TextRun run;
      run.kind = TextRun::kGap;
      run.gap = static_cast<int>(std::wcstol(arg.c_str(), nullptr, 10));
      if (run.gap < 0) run.gap = 0;
      out.runs.push_back(run);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

ParsedText ParseTextMarkup(const std::wstring& text) {
  ParsedText out;
  State state;
  std::vector<size_t> linkTextStarts;
  std::wstring pending;
  size_t i = 0;
  while (i < text.size()) {
    wchar_t c = text[i];
    if (c == L'{' || c == L'<') {
      wchar_t close = c == L'{' ? L'}' : L'>';
      size_t end = text.find(close, i + 1);
      if (end != std::wstring::npos) {
        std::wstring body = text.substr(i + 1, end - i - 1);
        // The waiting text is stored before the tag acts: it belongs to the old formatting, and a
        // link's start is read from the length of out.plain.
        AddText(out, state, pending);
        pending.clear();
        if (ApplyTag(out, state, body, linkTextStarts)) {
          i = end + 1;
          continue;
        }
        AddText(out, state, text.substr(i, end - i + 1));
        i = end + 1;
        continue;
      }
    }
    // An opening bracket with no matching close after it ends up here as ordinary text.
    pending += c;
    ++i;
  }
  AddText(out, state, pending);
  // A link that is never closed runs to the end of the text.
  if (state.link >= 0) {
    std::wstring& target = out.links[static_cast<size_t>(state.link)];
    if (target.empty()) target = out.plain.substr(linkTextStarts.back());
  }
  return out;
}

}  // namespace DuiLib

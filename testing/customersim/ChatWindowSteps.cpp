/*
 * Turns script words into chat traffic and checks on it. Each entry of the step table takes the
 * word list with its own arguments from index 1 on, and returns true, or false with a reason in
 * error. The sending steps build one chat_message and pass it to SendWithFont, which adds the font
 * kept in statics by the font step, so that step has to run before the messages it is meant for.
 * The expecting steps read chat.received(); expect-chat compares through RenderChatText, which
 * turns single characters back into the bracketed parts that say-rich accepts.
 */
#include "testing/customersim/ChatWindowSteps.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/CZTChatFont.h"
#include "foundation/string_helpers.h"
#include "testing/support.h"

namespace customersim {

namespace {

using Args = std::vector<std::string>;
// Takes the place of one picture or emotion in the text, so that each fills exactly one position.
constexpr wchar_t kObjectChar = 0xFFFC;

// Gives an empty string when from is past the last word, so a step without a text sends or expects
// an empty one.
std::string Rest(const Args& args, size_t from) {
  std::string text;
  for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
  return text;
}

// Both separators count: "C:\a/b.png" gives "b.png". A path that ends in a separator gives an
// empty name.
std::wstring BaseName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The customer's font, from the "font" step on.
CZTChatFont& CustomerFont() {
  static CZTChatFont font;
  return font;
}
// Tells a chosen font from the default-built one; while false, messages carry no font items.
bool& FontSet() {
  static bool set = false;
  return set;
}

bool SendWithFont(CustomerChat& chat, const std::wstring& text, const std::vector<ChatPicture>& pictures) {
  ZTKeyValueMessage message(L"chat_message");
  message.Add(L"time", L"46000.500000").Add(L"text", text);
  if (FontSet()) {
    std::wstring items;
    CustomerFont().AppendItems(items);
    message.AppendItems(items);
  }
  // Numbers run from 0 without gaps, because RenderChatText stops at the first missing one.
  for (size_t i = 0; i < pictures.size(); ++i) {
    const std::wstring n = std::to_wstring(i);
    message.Add(L"image" + n, pictures[i].name)
        .AddNumber(L"image_pos" + n, pictures[i].position)
        .AddNumber(L"image_type" + n, pictures[i].kind);
  }
  return chat.SendMessage(message);
}

}  // namespace

// The text "a?b" with image0 "x.png" of type 0 at position 1 becomes "a[pic:x.png]b". The
// character at the position is replaced whatever it is.
std::wstring RenderChatText(const ZTKeyValueMessage& message) {
  std::wstring text = message.Get(L"text");
  std::map<long long, std::wstring, std::greater<>> tokens;  // from the end, so positions stay
  for (int i = 0;; ++i) {
    const std::wstring n = std::to_wstring(i);
    if (!message.Has(L"image" + n)) break;
    long long position = 0;
    // A picture without a usable position is skipped and the scan goes on. The size is made signed
    // before the subtraction, so an empty text gives an upper bound of -1 and not a huge one.
    if (!message.GetNumber(L"image_pos" + n, 0, static_cast<long long>(text.size()) - 1, position)) continue;
    const bool emotion = message.Get(L"image_type" + n) != L"0";
    // Of two pictures at the same position, the later number wins.
    tokens[position] = (emotion ? L"[emo:" : L"[pic:") + message.Get(L"image" + n) + L"]";
  }
  for (const auto& [position, token] : tokens) text.replace(static_cast<size_t>(position), 1, token);
  return text;
}

const std::map<std::string, ChatStep>& ChatWindowSteps() {
  static const std::map<std::string, ChatStep> steps = {
      {"font",
       [](CustomerChat&, const Args& a, std::string* error) {
         // The comma sets the error text first and then makes false the result.
         if (a.size() < 3) return *error = "usage: font FACE SIZE [bold] [italic] [underline] [0xRRGGBB]", false;
         CZTChatFont& font = CustomerFont();
         // Starts from the defaults, so bold or a colour from an earlier font step does not carry
         // over.
         font = CZTChatFont();
         font.m_face = Utf8ToWide(a[1]);
         font.m_size = std::atoi(a[2].c_str());
         for (size_t i = 3; i < a.size(); ++i) {
           if (a[i] == "bold") font.m_bold = true;
           if (a[i] == "italic") font.m_italic = true;
           if (a[i] == "underline") font.m_underline = true;
           // A colour needs exactly six digits: 0xFF8000 gives red 255, green 128, blue 0. Words
           // that match nothing here are ignored.
           if (a[i].size() == 8 && a[i].compare(0, 2, "0x") == 0) {
             const unsigned long rgb = std::strtoul(a[i].c_str() + 2, nullptr, 16);
             font.m_color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
           }
         }
         FontSet() = true;
         return true;
       }},
      {"say-rich",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // Converted before it is scanned, so that positions count wide characters and not UTF-8
         // bytes.
         const std::wstring source = Utf8ToWide(Rest(a, 1));
         std::wstring text;
         std::vector<ChatPicture> pictures;
         for (size_t i = 0; i < source.size();) {
           const bool picture = source.compare(i, 5, L"[pic:") == 0, emotion = source.compare(i, 5, L"[emo:") == 0;
           const size_t close = source.find(L']', i);
           // A mark without a closing bracket is copied as plain text, one character at a time.
           if ((!picture && !emotion) || close == std::wstring::npos) {
             text += source[i++];
             continue;
           }
           const std::wstring value = source.substr(i + 5, close - i - 5);
           // The position is the text's length before the placeholder is added: "hi
           // [pic:C:/a/b.png]" gives name "b.png" at position 3.
           ChatPicture entry{BaseName(value), static_cast<int>(text.size()), emotion ? 1 : 0};
           if (picture) {
             const std::string bytes = testing_support::ReadFile(WideToUtf8(value));
             // A file that gives no bytes is still listed in the message, but there is no data to
             // answer a request with.
             if (!bytes.empty()) chat.AddPicture(entry.name, bytes);
           }
           pictures.push_back(entry);
           text += kObjectChar;
           i = close + 1;
         }
         return SendWithFont(chat, text, pictures) || (*error = "not sent", false);
       }},
      {"say-long",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         // A missing or unreadable count gives 0, which sends an empty text.
         const size_t count = a.size() > 1 ? std::strtoul(a[1].c_str(), nullptr, 10) : 0;
         std::wstring text;
         for (size_t i = 0; i < count; ++i) text += static_cast<wchar_t>(L'0' + i % 10);
         return SendWithFont(chat, text, {}) || (*error = "not sent", false);
       }},
      {"expect-chat",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         const std::wstring wanted = Utf8ToWide(Rest(a, 1));
         // Looks through everything received so far, so a message that came before this step
         // counts too.
         auto seen = [&] {
           for (const ZTKeyValueMessage& message : chat.received()) {
             if (message.GetCommand() == L"chat_message" && RenderChatText(message) == wanted) return true;
           }
           return false;
         };
         if (chat.Pump(seen, std::chrono::seconds(20))) return true;
         *error = "no such chat message came; the agent's messages:";
         for (const ZTKeyValueMessage& message : chat.received()) {
           if (message.GetCommand() == L"chat_message") *error += " \"" + WideToUtf8(RenderChatText(message)) + "\"";
         }
         return false;
       }},
      {"expect-font",
       [](CustomerChat& chat, const Args& a, std::string* error) {
         if (a.size() < 3) return *error = "usage: expect-font FACE SIZE [bold]", false;
         // This step does not pump, so the message must have arrived during an earlier step.
         const ZTKeyValueMessage* last = nullptr;
         for (const ZTKeyValueMessage& message : chat.received()) {
           if (message.GetCommand() == L"chat_message" && message.Has(L"font_name")) last = &message;
         }
         if (!last) return *error = "no chat message carried a font", false;
         const bool bold = a.size() > 3 && a[3] == "bold";
         // Sizes are compared as text, so "012" does not match "12". Leaving out "bold" demands a
         // font that is not bold.
         if (last->Get(L"font_name") == Utf8ToWide(a[1]) && last->Get(L"font_size") == Utf8ToWide(a[2]) &&
             (last->Get(L"bold") == L"1") == bold) {
           return true;
         }
         *error = "the font was " + WideToUtf8(last->Get(L"font_name")) + " " + WideToUtf8(last->Get(L"font_size")) +
                  " bold " + WideToUtf8(last->Get(L"bold"));
         return false;
       }},
  };
  return steps;
}

}  // namespace customersim

// A web visitor's message taken apart into what the web chat panel shows: plain text with the
// emotion markers ("[微笑]") that have a picture, a picture element ("<img src=...>"), a WeChat
// picture ("<wximg>address</wximg>") or a file offer ("<a href=...>name</a>"). Visitor markup
// other than these forms is shown as the text it is.
//
// Pure and thread-neutral: the caller says which emotion markers have a picture file.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ZTWebMessage {
  enum Form {
    kText,
    kPicture,
    kWeChat,
    kFile,
    kNothing,  // a picture or file message without its address: nothing is shown
  };
  struct Emotion {
    std::wstring name;  // the marker, or "<word>.gif" for a marker that is no listed emotion
    std::wstring path;  // the picture file
    int position = 0;   // where it goes in the display's body (earlier emotions counted in)
  };

  Form form = kText;
  std::wstring text;              // kText: the text with each emotion's marker as one blank
  std::vector<Emotion> emotions;  // kText, in order
  std::wstring url;               // kPicture, kWeChat, kFile: the address
  std::wstring name;              // kPicture, kFile: the file name, safe to use inside a folder
};

// The picture file of a marker such as "[微笑]", and the name it is kept under; empty when the
// marker has no picture (the marker then stays text).
struct ZTEmotionPicture {
  std::wstring name;
  std::wstring path;
};
using ZTEmotionResolver = std::function<ZTEmotionPicture(const std::wstring& marker)>;

// Every "&nbsp;" of text stands for one blank.
ZTWebMessage ParseWebMessage(const std::wstring& text, const ZTEmotionResolver& emotions);

// A name from outside made safe as one file name inside a folder: characters that separate
// folders or are not allowed in file names become "_", and a name of only dots, or an empty one,
// becomes "picture". At most 200 characters are kept.
std::wstring SafeFileName(const std::wstring& name);

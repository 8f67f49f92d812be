// One entry of a robot chat's history as the IM service gives it, and its HTML content taken
// apart into what the web chat panel shows: the text, the links and the pictures, with their
// places counted in characters of the text. Pure and thread-neutral.
#pragma once

#include <string>
#include <vector>

// All UTF-8, as the IM service sends them.
struct ZTRobotHistoryEntry {
  std::string sayer;    // the sayer's id ("u2_..." for a visitor)
  std::string time;     // "%d-%d-%d %d:%d:%d": year, month, day, hour, minute, second
  std::string content;  // HTML
};

struct ZTRobotContent {
  struct Link {
    std::wstring target;  // the href
    int start = 0;        // the label and its two blanks after it, in characters of the text
    int end = 0;
  };
  struct Picture {
    std::wstring src;
    std::wstring name;  // the src after its last "/", made safe as one file name
    int position = 0;   // where it goes in the text (earlier pictures not counted)
  };
  bool parsed = false;  // false: the content has no document; nothing shows
  std::wstring text;
  std::vector<Link> links;
  std::vector<Picture> pictures;
};

// Text nodes give their text; an A element with an href gives "  " + label + "  " + " " as a
// link (its label the text of its first child when that is text, else the href after its last
// "/"); an IMG or IMAGE element whose src holds a "/" gives a blank and a picture after it; BR a
// line break; SCRIPT, STYLE, comments and the rest of A and IMG elements nothing. Other elements
// give what their children give, in document order. Only the first 64 KB of the content count.
ZTRobotContent ParseRobotContent(const std::string& html);

// The entry's time; fields the text does not give stay 0.
struct ZTRobotTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
ZTRobotTime ParseRobotTime(const std::string& text);

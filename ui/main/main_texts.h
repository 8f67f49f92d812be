// The texts the main window reads from outside: the web API's notices, the question message of
// the web page, the call-centre and ticket notices of the IM service, and an agent's location.
// Each reader takes any input and either fills its result or refuses it.
#pragma once

#include <json/json.h>

#include <string>

#include "ui/shell/CZTMessageBoxDlg.h"

namespace main_texts {

// One notice of the web API's reply: id, title, text, time, a field the window passes over and
// the repeat flag, each Base64, separated by ":".
struct Notice {
  std::wstring id;
  std::wstring title;
  std::wstring text;  // with the time on a line of its own under it, when there is one
  bool repeats = false;
};
bool ParseNotice(const std::wstring& item, Notice& out);

// The question message: id, text and address, each Base64, separated by ":".
bool ParseQuestion(const std::wstring& text, ZTMessageLink& out);

// A call-centre ("call": caller number "from", user name "username") or ticket ("ticket": "id",
// "title") notice of the IM service: a JSON object holding both members. key is the number or
// the ticket id, text the user name or the title.
struct IMNotice {
  bool call = false;
  std::wstring key;
  std::wstring text;
};
bool ParseIMNotice(const std::string& customType, const std::string& customContent, IMNotice& out);

// An agent's location: "sId" (the agent number), "longitude", "latitude", "address" (Base64).
struct Location {
  std::wstring agent;     // the agent's peer id
  std::wstring position;  // "longitude,latitude"
  std::wstring address;
};
bool ReadLocation(const Json::Value& value, Location& out);

}  // namespace main_texts

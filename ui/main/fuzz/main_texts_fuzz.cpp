// The main window's texts from outside (any bytes): a notice of the web API, the problem types,
// a call-centre or ticket notice of the IM service, an agent's location and the question message.
// Each is read or refused; what is read holds what the window relies on.
#include <json/json.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "session/CZTClient.h"
#include "ui/main/main_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text;
  for (size_t i = 0; i < size; ++i) text += static_cast<wchar_t>(data[i]);

  const auto fields = std::count(text.begin(), text.end(), L':') + 1;
  main_texts::Notice notice;
  if (main_texts::ParseNotice(text, notice) && fields != 6) std::abort();

  std::vector<std::wstring> lines;
  SplitString(text, L";", lines);
  CZTClient profile;
  profile.SetProblemTypes(lines);
  // The first line is the reply's head; every type is one later line.
  if (!lines.empty() && profile.m_problemTypes.size() > lines.size() - 1) std::abort();
  for (const CZTClient::ProblemType& type : profile.m_problemTypes) {
    if (type.id.find(L':') != std::wstring::npos || type.parentId.find(L':') != std::wstring::npos) std::abort();
  }

  ZTMessageLink link;
  if (main_texts::ParseQuestion(text, link) && fields != 3) std::abort();

  for (const char* kind : {"call", "ticket", "other"}) {
    main_texts::IMNotice im;
    const bool read = main_texts::ParseIMNotice(kind, bytes, im);
    if (read && std::string(kind) == "other") std::abort();
    if (read && im.call != (std::string(kind) == "call")) std::abort();
  }

  Json::CharReaderBuilder builder;
  Json::Value value;
  std::string errors;
  if (ParseOutsideJson(builder, bytes.data(), bytes.data() + bytes.size(), &value, &errors)) {
    main_texts::Location location;
    if (main_texts::ReadLocation(value, location) && location.position.find(L',') == std::wstring::npos) std::abort();
  }
  return 0;
}

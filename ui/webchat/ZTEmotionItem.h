// The emotion list: bracketed phrases such as "[微笑]" and the small pictures that stand for them
// in the folder "emotion" under the program folder, read from "emotion\map.json" (a JSON array in
// the system's code page) or, without that file, from the built-in list.
//
// The process-wide list is loaded once (LoadEmotionList) on the main thread and fixed afterwards.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct ZTEmotionItem {
  std::wstring phrase;
  std::wstring type;
  std::wstring url;
  std::wstring category;
  std::wstring icon;   // the picture's file name in the folder "emotion"
  std::wstring value;  // the text that stands for the emotion in messages
  bool common = false;
};

class CZTEmotionList {
 public:
  // Replaces the list with the entries of the JSON text (system code page); false when the text
  // is not a JSON array, and the list is then empty. A later entry replaces an earlier one of the
  // same value or icon in that look-up.
  bool Parse(const std::string& json);
  const ZTEmotionItem* FindByValue(const std::wstring& value) const;
  const ZTEmotionItem* FindByIcon(const std::wstring& icon) const;
  const std::vector<std::shared_ptr<ZTEmotionItem>>& Items() const { return m_items; }

 private:
  std::vector<std::shared_ptr<ZTEmotionItem>> m_items;
  std::map<std::wstring, std::shared_ptr<ZTEmotionItem>> m_byValue;
  std::map<std::wstring, std::shared_ptr<ZTEmotionItem>> m_byIcon;
};

// The built-in list as its JSON text in the system's code page: 113 faces "def_0.gif" to
// "def_112.gif" on the resource server.
std::string BuiltInEmotionJson();
// The resource server of the built-in faces' addresses.
inline constexpr const wchar_t* kEmotionServer = L"https://res.agentdesk.invalid";

// Loads the process-wide list once: "emotion\map.json" under the program folder, or the built-in
// list when that is missing or empty. A file that is not valid JSON leaves the list empty.
void LoadEmotionList();
const CZTEmotionList& EmotionList();
// The full path of an item's picture: "<program folder>emotion\<icon>".
std::wstring EmotionPicturePath(const ZTEmotionItem& item);

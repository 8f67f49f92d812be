/*
 * Turns a JSON array of faces into a list with two look-ups, one by message text and one by
 * picture name, which share the same items. LoadEmotionList fills the process-wide list from the
 * file or from BuiltInEmotionJson, and both texts go through Parse and so meet the same rules.
 * Until that call, EmotionList returns an empty list.
 */
#include "ui/webchat/ZTEmotionItem.h"

#include <json/json.h>

#include <sstream>

#include "foundation/file_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"

namespace {

const wchar_t* const kBuiltInNames[] = {
    L"微笑", L"撇嘴", L"色", L"发呆", L"得意", L"流泪", L"害羞", L"闭嘴", L"睡", L"大哭", L"尴尬", L"发怒", L"调皮",
    L"呲牙", L"惊讶", L"难过", L"酷", L"冷汗", L"抓狂", L"吐", L"偷笑", L"愉快", L"白眼", L"傲慢", L"饥饿", L"困",
    L"惊恐", L"流汗", L"憨笑", L"悠闲", L"奋斗", L"咒骂", L"疑问", L"嘘", L"晕", L"疯了", L"衰", L"骷髅", L"敲打",
    L"再见", L"擦汗", L"抠鼻", L"鼓掌", L"糗大了", L"坏笑", L"左哼哼", L"右哼哼", L"哈欠", L"鄙视", L"委屈", L"快哭了",
    L"阴险", L"亲亲", L"吓", L"可怜", L"菜刀", L"西瓜", L"啤酒", L"篮球", L"乒乓", L"咖啡", L"饭", L"猪头", L"玫瑰",
    L"凋谢", L"嘴唇", L"爱心", L"心碎", L"蛋糕", L"闪电", L"炸弹", L"刀", L"足球", L"瓢虫", L"便便", L"月亮", L"太阳",
    L"礼物", L"抱抱", L"强", L"弱", L"握手", L"胜利", L"抱拳", L"勾引", L"拳头", L"差劲", L"爱你", L"no", L"ok",
    L"爱情", L"飞吻", L"跳跳", L"发抖", L"怄火", L"转圈", L"磕头", L"回头", L"跳绳", L"右太极", L"激动", L"乱舞",
    L"献吻", L"左太极", L"投降", L"嘿哈", L"捂脸", L"奸笑", L"机智", L"皱眉", L"耶", L"鸡", L"红包"};
static_assert(sizeof(kBuiltInNames) / sizeof(kBuiltInNames[0]) == 113);

// A missing key or a value of another type gives an empty string, so a faulty field does not cost
// the entry. The entry must be an object, which Parse checks first.
std::wstring Text(const Json::Value& entry, const char* key) {
  const Json::Value& v = entry[key];
  return v.isString() ? AnsiToWide(v.asString()) : std::wstring();
}

// Allocated once and never destroyed, so the list can still be read while the process exits.
CZTEmotionList& ProcessList() {
  static auto* list = new CZTEmotionList;
  return *list;
}

}  // namespace

bool CZTEmotionList::Parse(const std::string& json) {
  m_items.clear();
  m_byValue.clear();
  m_byIcon.clear();
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  builder["collectComments"] = false;
  Json::Value root;
  std::string errors;
  std::istringstream in(json);
  if (!ParseOutsideJson(builder, in, &root, &errors) || !root.isArray()) return false;
  for (const Json::Value& entry : root) {
    if (!entry.isObject()) continue;
    auto item = std::make_shared<ZTEmotionItem>();
    item->phrase = Text(entry, "phrase");
    item->type = Text(entry, "type");
    item->url = Text(entry, "url");
    item->category = Text(entry, "category");
    item->icon = Text(entry, "icon");
    // Keeps only the file name, since the pictures are looked up in one local folder: an address
    // ending in "/emotion/def_0.gif" becomes "def_0.gif". The url field keeps its full address.
    size_t slash = item->icon.rfind(L'/');
    if (slash != std::wstring::npos) item->icon = item->icon.substr(slash + 1);
    item->value = Text(entry, "value");
    item->common = entry["common"].isBool() && entry["common"].asBool();
    m_items.push_back(item);
    m_byValue[item->value] = item;
    m_byIcon[item->icon] = item;
  }
  return true;
}

// The pointer belongs to the list and holds until the next Parse, which drops the items; null when
// nothing matches.
const ZTEmotionItem* CZTEmotionList::FindByValue(const std::wstring& value) const {
  auto it = m_byValue.find(value);
  return it == m_byValue.end() ? nullptr : it->second.get();
}

const ZTEmotionItem* CZTEmotionList::FindByIcon(const std::wstring& icon) const {
  auto it = m_byIcon.find(icon);
  return it == m_byIcon.end() ? nullptr : it->second.get();
}

// Written as text and converted as a whole, as the file is: no name holds a quote or a backslash.
std::string BuiltInEmotionJson() {
  std::wstring json = L"[";
  int n = 0;
  for (const wchar_t* name : kBuiltInNames) {
    std::wstring bracketed = L"[" + std::wstring(name) + L"]";
    std::wstring picture = std::wstring(kEmotionServer) + L"/vmt2016/chat/emotion/def_" + std::to_wstring(n) + L".gif";
    if (n++ > 0) json += L",";
    json += L"{\"phrase\":\"" + bracketed + L"\",\"type\":\"face\",\"url\":\"" + picture + L"\",\"icon\":\"" +
            picture + L"\",\"value\":\"" + bracketed + L"\",\"hot\":false,\"common\":true,\"category\":\"\",\"picid\":\"\"}";
  }
  json += L"]";
  return WideToAnsi(json);
}

void LoadEmotionList() {
  static bool loaded = false;
  if (loaded) return;
  // Set before the file is read, so a failed load is not tried again.
  loaded = true;
  std::string text;
  ReadFileToString(GetModuleFolder() + L"emotion\\map.json", text);
  if (text.empty()) text = BuiltInEmotionJson();
  ProcessList().Parse(text);
}

const CZTEmotionList& EmotionList() { return ProcessList(); }

std::wstring EmotionPicturePath(const ZTEmotionItem& item) { return GetModuleFolder() + L"emotion\\" + item.icon; }

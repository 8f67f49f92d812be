// The emotion list: the built-in faces, "emotion\map.json" and the way from a phrase to its
// picture file and back.
#include <gtest/gtest.h>

#include <string>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "platform/base/utf.h"
#include "testing/support.h"
#include "ui/webchat/ZTEmotionItem.h"

namespace {

// Checks the emotion list from its JSON source to the picture file on disk. Parsing fills one list
// that is searched two ways, by the phrase typed in a message and by the picture's file name, and
// both ways must lead to the same entry. The first two tests parse text directly; the last loads
// the program's global list from a folder prepared beforehand.
TEST(EmotionList, BuiltInFacesMapPhrasesToTheirNumberedPictures) {
  CZTEmotionList list;
  ASSERT_TRUE(list.Parse(BuiltInEmotionJson()));
  ASSERT_EQ(list.Items().size(), 113u);
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"[微笑]", L"def_0.gif"}, {L"[no]", L"def_88.gif"}, {L"[ok]", L"def_89.gif"}, {L"[红包]", L"def_112.gif"}};
  for (const auto& [value, icon] : cases) {
    const ZTEmotionItem* item = list.FindByValue(value);
    ASSERT_NE(item, nullptr) << utf::Utf8FromWide(value);
    EXPECT_EQ(item->icon, icon);
    EXPECT_EQ(item->phrase, value);
    EXPECT_EQ(item->type, L"face");
    EXPECT_TRUE(item->common);
    EXPECT_EQ(item->url, std::wstring(kEmotionServer) + L"/vmt2016/chat/emotion/" + icon);
    EXPECT_EQ(list.FindByIcon(icon), item);
  }
  // The brackets belong to the phrase, so the bare word finds nothing.
  EXPECT_EQ(list.FindByValue(L"微笑"), nullptr);
}

TEST(EmotionList, MapFileEntriesDuplicatesAndBrokenFiles) {
  CZTEmotionList list;
  const std::string json = WideToAnsi(
      LR"([{"phrase":"[a]","value":"[same]","icon":"http://x/y/first.png","common":true,"extra":1},
           {"phrase":"[b]","value":"[same]","icon":"second.png","type":"face","category":"c"},
           "not an object"])");
  ASSERT_TRUE(list.Parse(json));
  // The third element is a string and is skipped without failing the rest.
  ASSERT_EQ(list.Items().size(), 2u);
  EXPECT_EQ(list.FindByValue(L"[same]")->phrase, L"[b]");  // the later entry wins
  EXPECT_EQ(list.FindByIcon(L"first.png")->phrase, L"[a]");
  EXPECT_TRUE(list.FindByIcon(L"first.png")->common);
  EXPECT_FALSE(list.FindByIcon(L"second.png")->common);
  EXPECT_EQ(list.FindByIcon(L"second.png")->category, L"c");
  // Cut-off JSON, an object in place of the array and plain text all fail, and a failed parse
  // empties the list instead of keeping the two entries from before.
  for (const char* broken : {"[{\"value\":", "{\"value\":\"[x]\"}", "not json"}) {
    EXPECT_FALSE(list.Parse(broken)) << broken;
    EXPECT_TRUE(list.Items().empty());
    EXPECT_EQ(list.FindByValue(L"[same]"), nullptr);
  }
}

TEST(EmotionList, PhraseToItsFileAndBack) {
  const std::wstring folder = L"C:\\program\\";
  ASSERT_TRUE(CreateDirectories(folder + L"emotion\\"));
  ASSERT_TRUE(WriteStringToFile(folder + L"emotion\\def_0.gif", "GIF89a"));
  // The folder has to be set before loading, because that is where the list looks for its map
  // file.
  SetModuleFolderForTest(folder);
  LoadEmotionList();  // no map.json: the built-in list
  const ZTEmotionItem* item = EmotionList().FindByValue(L"[微笑]");
  ASSERT_NE(item, nullptr);
  std::wstring path = EmotionPicturePath(*item);
  EXPECT_EQ(path, folder + L"emotion\\def_0.gif");
  std::string bytes;
  EXPECT_TRUE(ReadFileToString(path, bytes));
  EXPECT_EQ(bytes, "GIF89a");
  // The way back needs the bare file name, so everything up to the last slash of either kind is
  // cut off.
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  ASSERT_NE(EmotionList().FindByIcon(name), nullptr);
  EXPECT_EQ(EmotionList().FindByIcon(name)->value, L"[微笑]");
  SetModuleFolderForTest(L"");
}

}  // namespace

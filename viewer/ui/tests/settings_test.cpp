/*
 * Checks that viewer settings survive the trip through an ini file, and what becomes of missing,
 * out-of-range or malformed values. The fixture starts each of its tests without
 * C:\cfg\config.ini; a test then points a store at one section of a file and lets a config object
 * load from it or save to it. Saved files are compared byte for byte, so key order and line ends
 * are part of what the tests hold fixed. The tests outside the fixture cover scale reduction, the
 * process-wide store, host and password handling and the connection history.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/standin/native_path.h"
#include "testing/support.h"
#include "viewer/core/Exception.h"
#include "viewer/ui/ConnectionConfig.h"
#include "viewer/ui/ConnectionData.h"
#include "viewer/ui/ConnectionFile.h"
#include "viewer/ui/IniFileSettingsManager.h"
#include "viewer/ui/ViewerConfig.h"
#include "viewer/ui/ViewerSettingsManager.h"
#include "windows.h"

namespace {

const wchar_t kIni[] = L"C:\\cfg\\config.ini";

// The system path of C:\<relative>, for reading the bytes a store wrote.
std::string Native(const std::string& relative) {
  // Widens char by char, which is right for ASCII names only.
  std::wstring windows = L"C:\\" + std::wstring(relative.begin(), relative.end());
  char buffer[4096];
  DWORD n = GetNativePathA(windows.c_str(), buffer, sizeof(buffer));
  // A result of zero or one that does not fit the buffer gives an empty string, so a failed lookup
  // shows up as a file that cannot be written or read.
  return n > 0 && n < sizeof(buffer) ? std::string(buffer, n) : std::string();
}

class ViewerSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder stays between tests, so from the second test on the call fails with
    // ERROR_ALREADY_EXISTS, which counts as success here.
    ASSERT_TRUE(CreateDirectoryW(L"C:\\cfg", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // The result is ignored because the file may not exist yet.
    DeleteFileW(kIni);
  }
  // A failed assertion leaves only this helper; the calling test is marked as failed but runs on.
  void Write(const std::string& text) { ASSERT_TRUE(testing_support::WriteFile(Native("cfg/config.ini"), text)); }
  std::string Read() { return testing_support::ReadFile(Native("cfg/config.ini")); }
};

TEST_F(ViewerSettings, ViewerWideDefaultsWithoutASection) {
  Write("[Other]\r\nLogLevel=5\r\n");
  IniFileSettingsManager sm(kIni, L"Vnc");
  ViewerConfig config;
  // The only section belongs to another name, so the load reports false, and the LogLevel of 5
  // must not leak into the defaults checked below.
  EXPECT_FALSE(config.loadFromStorage(&sm));
  EXPECT_EQ(config.getListenPort(), 5500);
  EXPECT_EQ(config.getLogLevel(), 0);
  EXPECT_EQ(config.getHistoryLimit(), 32);
  EXPECT_FALSE(config.isToolbarShown());
  EXPECT_FALSE(config.isPromptOnFullscreenEnabled());
  // Constructing a ViewerConfig is enough to make it the instance the rest of the viewer finds.
  EXPECT_EQ(ViewerConfig::getInstance(), &config);
}

TEST_F(ViewerSettings, ViewerWideValuesAreClampedAndPromptIsInverted) {
  struct Case {
    const char* stored;
    int historyLimit, logLevel;
    // loadedAll is the load's result: true for the first row, which has all five keys. The other
    // rows lack ListenPort and NoToolbar and give false, yet the values they do have are applied.
    bool prompt, loadedAll;
  } cases[] = {
      {"HistoryLimit=5000\r\nLogLevel=12\r\nSkipFullScreenPrompt=0\r\nListenPort=1\r\nNoToolbar=0\r\n", 1024, 9, true,
       true},
      {"HistoryLimit=-3\r\nLogLevel=-1\r\nSkipFullScreenPrompt=1\r\n", 0, 0, false, false},
      {"HistoryLimit=64\r\nLogLevel=3\r\nSkipFullScreenPrompt=7\r\n", 64, 3, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Replaces the whole file, so the ListenPort of the first row is not left over to complete the
    // second.
    Write(std::string("[Vnc]\r\n") + c.stored);
    IniFileSettingsManager sm(kIni, L"Vnc");
    ViewerConfig config;
    EXPECT_EQ(config.loadFromStorage(&sm), c.loadedAll);
    EXPECT_EQ(config.getHistoryLimit(), c.historyLimit);
    // The clamped limit must reach the history object as well: 5000 becomes 1024 and -3 becomes 0
    // in both places.
    EXPECT_EQ(config.getConnectionHistory()->getLimit(), static_cast<size_t>(c.historyLimit));
    EXPECT_EQ(config.getLogLevel(), c.logLevel);
    // The key says "skip" and the getter says "prompt": 0 gives true and 1 gives false. The 7
    // gives true as well, so it does not count as a skip.
    EXPECT_EQ(config.isPromptOnFullscreenEnabled(), c.prompt);
  }
}

TEST_F(ViewerSettings, ViewerWideSaveWritesTheFiveKeys) {
  IniFileSettingsManager sm(kIni, L"Vnc");
  ViewerConfig config;
  config.setListenPort(5600);
  config.promptOnFullscreen(true);
  config.showToolbar(true);
  ASSERT_TRUE(config.saveToStorage(&sm));
  // LogLevel and HistoryLimit were not set and are written with their defaults. The last two keys
  // hold the inverse of the flags: toolbar shown and prompt on are both stored as 0.
  EXPECT_EQ(Read(), "[Vnc]\r\nLogLevel=0\r\nListenPort=5600\r\nHistoryLimit=32\r\nNoToolbar=0\r\nSkipFullScreenPrompt=0\r\n");
  // Toolbar and prompt are off by default, so finding them on in a second object shows they came
  // from the file.
  ViewerConfig again;
  EXPECT_TRUE(again.loadFromStorage(&sm));
  EXPECT_EQ(again.getListenPort(), 5600);
  EXPECT_TRUE(again.isToolbarShown());
  EXPECT_TRUE(again.isPromptOnFullscreenEnabled());
}

TEST_F(ViewerSettings, ConnectionOptionsRoundTripWithGoldenContent) {
  // Each option set below differs from its default, so one that is lost in saving or loading fails
  // the checks on the loaded copy.
  ConnectionConfig config;
  config.allowCopyRect(false);
  config.setPreferredEncoding(static_cast<char>(-3));
  config.set8BitColor(false);
  config.setCustomCompressionLevel(9);
  config.setJpegCompressionLevel(2);
  config.setViewOnly(true);
  config.enableClipboard(false);
  config.enableFullscreen(true);
  config.deiconifyOnRemoteBell(true);
  // Reduced by the common divisor 50, so the file holds scale_num=3 and scale_den=2.
  config.setScale(150, 100);
  config.swapMouse(true);
  config.setSharedFlag(false);
  config.fitWindow(false);
  config.requestShapeUpdates(false);
  config.ignoreShapeUpdates(true);
  config.setLocalCursorShape(3);
  ConnectionConfigSM remote(L"Vnc_Remote");
  // Must come before the first save or load, so that the store works on the test's file.
  remote.setPathToFile(kIni);
  ASSERT_TRUE(config.saveToStorage(&remote));
  // Two options are written under two keys each: CopyRect as use_encoding_1 and copyrect, the
  // local cursor as localcursor and local_cursor_shape. The clipboard flag is stored inverted, so
  // disabled is 1.
  EXPECT_EQ(Read(),
            "[Vnc_Remote]\r\nuse_encoding_1=0\r\ncopyrect=0\r\nviewonly=1\r\nfullscreen=1\r\n8bit=0\r\nshared=0\r\n"
            "belldeiconify=1\r\ndisableclipboard=1\r\nswapmouse=1\r\nfitwindow=0\r\ncursorshape=0\r\n"
            "noremotecursor=1\r\npreferred_encoding=-3\r\ncompresslevel=9\r\nquality=2\r\nlocalcursor=3\r\n"
            "scale_den=2\r\nscale_num=3\r\nlocal_cursor_shape=3\r\n");

  ConnectionConfig loaded;
  ASSERT_TRUE(loaded.loadFromStorage(&remote));
  EXPECT_FALSE(loaded.isCopyRectAllowed());
  EXPECT_EQ(loaded.getPreferredEncoding(), static_cast<char>(-3));
  EXPECT_FALSE(loaded.isUsing8BitColor());
  EXPECT_EQ(loaded.getCompressionLevel(), 9);
  EXPECT_EQ(loaded.getJpegCompressionLevel(), 2);
  EXPECT_TRUE(loaded.isViewOnly());
  EXPECT_FALSE(loaded.isClipboardEnabled());
  EXPECT_TRUE(loaded.isFullscreenEnabled());
  EXPECT_TRUE(loaded.isDeiconifyOnRemoteBellEnabled());
  EXPECT_EQ(loaded.getScaleNumerator(), 3);
  EXPECT_EQ(loaded.getScaleDenominator(), 2);
  EXPECT_TRUE(loaded.isMouseSwapEnabled());
  EXPECT_FALSE(loaded.getSharedFlag());
  EXPECT_FALSE(loaded.isFitWindowEnabled());
  EXPECT_FALSE(loaded.isRequestingShapeUpdates());
  EXPECT_TRUE(loaded.isIgnoringShapeUpdates());
  EXPECT_EQ(loaded.getLocalCursorShape(), 3);

  // The listening mode's options are a section of their own.
  ConnectionConfigSM listen(L"Vnc_Listen");
  listen.setPathToFile(kIni);
  ConnectionConfig fresh;
  // The file has only the Vnc_Remote section, so nothing is loaded and CopyRect keeps its default
  // of true although the other section says 0.
  EXPECT_FALSE(fresh.loadFromStorage(&listen));
  EXPECT_TRUE(fresh.isCopyRectAllowed());
}

TEST_F(ViewerSettings, ConnectionOptionsKeyPrecedenceAndInversion) {
  // The paired keys disagree on purpose. The later name of each pair wins: copyrect=0 beats
  // use_encoding_1=1, and local_cursor_shape=2 beats localcursor=4.
  Write("[Vnc_Remote]\r\nuse_encoding_1=1\r\ncopyrect=0\r\ndisableclipboard=1\r\nlocalcursor=4\r\n"
        "local_cursor_shape=2\r\n");
  ConnectionConfigSM remote(L"Vnc_Remote");
  remote.setPathToFile(kIni);
  ConnectionConfig config;
  EXPECT_FALSE(config.loadFromStorage(&remote));
  EXPECT_FALSE(config.isCopyRectAllowed());
  EXPECT_FALSE(config.isClipboardEnabled());
  EXPECT_EQ(config.getLocalCursorShape(), 2);
  EXPECT_EQ(config.getJpegCompressionLevel(), 6);  // missing: the default stays
  EXPECT_EQ(config.getPreferredEncoding(), ConnectionConfig::kTightEncoding);
}

TEST(ViewerSettingsScale, ScaleIsNormalised) {
  // A term of zero or less gives 1/1. Ratios above 4 are cut to 4/1, as 9/2 and 401/100 show,
  // while 400/100 gets there by plain reduction. Small ratios are not raised: 1/8 stays.
  struct Case {
    int num, den, wantNum, wantDen;
  } cases[] = {{0, 5, 1, 1}, {5, -1, 1, 1}, {9, 2, 4, 1}, {150, 100, 3, 2}, {400, 100, 4, 1}, {401, 100, 4, 1},
               {1, 8, 1, 8}, {50, 100, 1, 2}};
  for (const Case& c : cases) {
    ConnectionConfig config;
    config.setScale(c.num, c.den);
    EXPECT_EQ(config.getScaleNumerator(), c.wantNum) << c.num << "/" << c.den;
    EXPECT_EQ(config.getScaleDenominator(), c.wantDen) << c.num << "/" << c.den;
  }
}

TEST_F(ViewerSettings, StoreReadsBackWhatWasStored) {
  IniFileSettingsManager sm(kIni, L"Vnc");
  EXPECT_TRUE(sm.isOk());
  EXPECT_FALSE(IniFileSettingsManager(L"", L"Vnc").isOk());
  int value = 0;
  // Nothing has been stored yet, so a missing key is reported by the return value.
  EXPECT_FALSE(sm.getInt(L"n", &value));
  // The store's own "missing" marker is an ordinary number to a user.
  ASSERT_TRUE(sm.setInt(L"n", 11259375));
  ASSERT_TRUE(sm.getInt(L"n", &value));
  EXPECT_EQ(value, 11259375);
  // Above 2147483647, the largest signed 32-bit value, so it comes back intact only if the sign is
  // handled on the way.
  ASSERT_TRUE(sm.setUINT(L"u", 4000000000u));
  unsigned int u = 0;
  ASSERT_TRUE(sm.getUINT(L"u", &u));
  EXPECT_EQ(u, 4000000000u);

  // Long enough that a read through a short fixed buffer would cut it.
  std::wstring longText(3000, L'x');
  ASSERT_TRUE(sm.setString(L"long", longText.c_str()));
  StringStorage text;
  ASSERT_TRUE(sm.getString(L"long", &text));
  EXPECT_EQ(std::wstring(text.getString()), longText);
  // The Windows profile call treats a null value as a request to delete the key; here null is
  // refused and removal is left to deleteKey.
  EXPECT_FALSE(sm.setString(L"null", nullptr));

  EXPECT_TRUE(sm.keyExists(L"long"));
  EXPECT_TRUE(sm.deleteKey(L"long"));
  EXPECT_FALSE(sm.keyExists(L"long"));
  EXPECT_FALSE(sm.getString(L"long", &text));

  int64_t big = 0;
  // The file is writable, as the calls above show, yet this store refuses 64-bit values in both
  // directions.
  EXPECT_FALSE(sm.setLong(L"big", 1));
  EXPECT_FALSE(sm.getLong(L"big", &big));

  // A store in a folder that does not exist fails its writes.
  IniFileSettingsManager nowhere(L"C:\\missing\\config.ini", L"Vnc");
  EXPECT_FALSE(nowhere.setBoolean(L"b", true));
}

TEST(ViewerSettingsInstance, ProcessWideStoreMustBeCreatedFirst) {
  // Clears an instance another test may have left, so that the exception below does not depend on
  // test order.
  ViewerSettingsManager::freeInstance();
  try {
    ViewerSettingsManager::getInstance();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.getMessage(), L"Instance of viewer settings manager is 0");
  }
  ViewerSettingsManager::initInstance();
  SettingsManager* sm = ViewerSettingsManager::getInstance();
  ASSERT_NE(sm, nullptr);
  // The downcast relies on initInstance creating an ini file store.
  EXPECT_EQ(std::wstring(static_cast<IniFileSettingsManager*>(sm)->getPathToFile()),
            viewerConfigFilePath().getString());
  EXPECT_TRUE(std::wstring(viewerConfigFilePath().getString()).ends_with(L"\\config.ini"));
  // Leaves the process without a store, as the test began.
  ViewerSettingsManager::freeInstance();
}

TEST(ViewerConnectionData, HostAndPassword) {
  ConnectionData data;
  EXPECT_TRUE(data.isEmpty());
  EXPECT_EQ(data.getDefaultPort(), 5900);
  // Blanks, tabs and line ends are removed inside the name too, not just at its ends. After a
  // single colon, 5901 is taken as the port itself and not added to 5900.
  data.setHost(L" cust omer\t:5901\r\n");
  EXPECT_FALSE(data.isEmpty());
  StringStorage host;
  data.getHost(&host);
  EXPECT_STREQ(host.getString(), L"customer:5901");
  data.getVncHost(&host);
  EXPECT_STREQ(host.getString(), L"customer");
  EXPECT_EQ(data.getVncPort(), 5901);

  data.setHost(L"host::99999999");  // refused by the path parser: empty parts
  data.getVncHost(&host);
  // The earlier host is not kept when the new one is refused.
  EXPECT_STREQ(host.getString(), L"");

  // The crypted form is DES of the bytes padded with zeros to eight, under the file key (whose
  // bytes are taken least significant bit first); values from an independent DES.
  struct Crypted {
    const wchar_t* plain;
    const wchar_t* hex;
  } crypted[] = {{L"abc", L"2ad59dbac15c2bdc"}, {L"abcdefgh", L"95897aa5fb4d4189"}};
  // Three characters need padding and eight fill the block exactly; both give 16 hex digits for
  // eight bytes.
  for (const Crypted& c : crypted) {
    ASSERT_TRUE(data.setPlainPassword(c.plain));
    StringStorage hex;
    data.getCryptedPassword(&hex);
    EXPECT_STREQ(hex.getString(), c.hex);
  }

  // Longer passwords would authenticate with their first eight bytes: refused, the old one kept.
  ASSERT_TRUE(data.setPlainPassword(L"secret"));
  // Nine characters, one more than the limit that the message checked below has to name.
  EXPECT_FALSE(data.setPlainPassword(L"abcdefghi"));
  StringStorage plain;
  data.getPlainPassword(&plain);
  EXPECT_STREQ(plain.getString(), L"secret");
  EXPECT_NE(std::wstring(ConnectionData::passwordTooLongMessage()).find(L"8"), std::wstring::npos);
}

TEST(ViewerConnectionHistory, AddedHostMovesToTheFront) {
  // Declared before the history, which gets its address, so that it is destroyed after it.
  RegistryKey key;
  ConnectionHistory history(&key, 2);
  // The list grows as c; a c; b a c; then the second a moves up to give a b c; and d goes in
  // front. Five calls leave four hosts because a repeated host is moved, not added again.
  for (const wchar_t* h : {L"c", L"a", L"b", L"a", L"d"}) history.addHost(h);
  ASSERT_EQ(history.getHostCount(), 4u);  // the limit is kept, nothing cuts the list to it
  EXPECT_STREQ(history.getHost(0), L"d");
  EXPECT_STREQ(history.getHost(1), L"a");
  EXPECT_STREQ(history.getHost(2), L"b");
  EXPECT_STREQ(history.getHost(3), L"c");
}

TEST_F(ViewerSettings, ConnectionFileGoldenContent) {
  ConnectionData data;
  data.setHost(L"10.0.0.5::5905");
  ConnectionConfig config;
  const wchar_t* file = L"C:\\cfg\\saved.vnc";
  // The options of an untouched ConnectionConfig; all the saves below must end with this same
  // section.
  const std::string options =
      "[options]\r\nuse_encoding_1=1\r\ncopyrect=1\r\nviewonly=0\r\nfullscreen=0\r\n8bit=1\r\nshared=1\r\n"
      "belldeiconify=0\r\ndisableclipboard=0\r\nswapmouse=0\r\nfitwindow=1\r\ncursorshape=1\r\nnoremotecursor=0\r\n"
      "preferred_encoding=7\r\ncompresslevel=-1\r\nquality=6\r\nlocalcursor=1\r\nscale_den=1\r\nscale_num=1\r\n"
      "local_cursor_shape=1\r\n";

  // Old content that the save has to replace: no [old] section may remain.
  ASSERT_TRUE(testing_support::WriteFile(Native("cfg/saved.vnc"), "[old]\r\nstale=1\r\n"));
  ASSERT_TRUE(saveConnectionFile(file, data, config, true));  // no password: no key, whatever was agreed
  EXPECT_EQ(testing_support::ReadFile(Native("cfg/saved.vnc")),
            "[connection]\r\nhost=10.0.0.5\r\nport=5905\r\n" + options);

  ASSERT_TRUE(data.setPlainPassword(L"abc"));
  ASSERT_TRUE(saveConnectionFile(file, data, config, true));
  EXPECT_EQ(testing_support::ReadFile(Native("cfg/saved.vnc")),
            "[connection]\r\nhost=10.0.0.5\r\nport=5905\r\npassword=2ad59dbac15c2bdc\r\n" + options);
  // The data still holds the password, but without consent it is not written, and the line from
  // the previous save is gone.
  ASSERT_TRUE(saveConnectionFile(file, data, config, false));
  EXPECT_EQ(testing_support::ReadFile(Native("cfg/saved.vnc")),
            "[connection]\r\nhost=10.0.0.5\r\nport=5905\r\n" + options);

  EXPECT_FALSE(saveConnectionFile(L"C:\\missing\\saved.vnc", data, config, false));
}

TEST_F(ViewerSettings, GarbageConnectionFileLoadsWithoutHarm) {
  struct Case {
    const char* name;
    // A std::string carries its own length, so the binary row can start with a NUL byte.
    std::string bytes;
  } cases[] = {
      {"binary", std::string("\x00\xff\xfe[options\x01\x02\r\n==\x00", 16)},
      {"words", "[options]\r\ncopyrect=yes\r\nscale_num=many\r\nquality=99999999999999999999\r\n[options\r\n=\r\n"},
      {"empty", ""},
      {"huge line", "[options]\r\nquality=" + std::string(100000, '7') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing_support::WriteFile(Native("cfg/bad.vnc"), c.bytes));
    IniFileSettingsManager sm(L"C:\\cfg\\bad.vnc", L"options");
    ConnectionConfig config;
    // A false result is the expected outcome for every row; the point is that loading returns at
    // all and leaves a usable object.
    EXPECT_FALSE(config.loadFromStorage(&sm));
    // Whatever was read, the scale the window uses stays sane once normalised.
    config.setScale(config.getScaleNumerator(), config.getScaleDenominator());
    // Both terms must be positive, since a scale is worked out by dividing by the denominator.
    EXPECT_GT(config.getScaleNumerator(), 0);
    EXPECT_GT(config.getScaleDenominator(), 0);
  }
}

}  // namespace

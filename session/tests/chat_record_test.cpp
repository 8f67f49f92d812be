// The chat-record and notification databases on real SQLite files: the old schema brought up to
// date, paging and the other queries over a table of rows, texts that look like SQL, and damaged
// or locked files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTChatRecord.h"
#include "session/CZTNotifyDatabase.h"
#include "sqlitekit/sqlitekit.h"
#include "testing/support.h"

namespace {

namespace ts = testing_support;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/app" + std::to_string(++s_folders);
    ASSERT_EQ(mkdir(m_app.c_str(), 0700), 0);
    SetModuleFolderForTest(L"C:\\app" + std::to_wstring(s_folders) + L"\\");
  }
  void TearDown() override { SetModuleFolderForTest(L""); }
  std::string File(const std::string& name) const { return m_app + "/UserData/" + name; }
  // Runs SQL through the sqlite3 program, as another program would have written the file.
  void Sqlite3(const std::string& file, const std::string& sql) {
    ASSERT_EQ(mkdir((m_app + "/UserData").c_str(), 0700) == 0 || errno == EEXIST, true);
    // The SQL goes in through a file, so its quotes and newlines never meet the shell.
    ASSERT_TRUE(ts::WriteFile(m_app + "/input.sql", sql));
    ASSERT_EQ(std::system(("sqlite3 '" + file + "' < '" + m_app + "/input.sql'").c_str()), 0);
  }
  std::string Sqlite3Output(const std::string& file, const std::string& sql) {
    const std::string out = m_app + "/output.txt";
    ts::WriteFile(m_app + "/input.sql", sql);
    std::system(("sqlite3 '" + file + "' < '" + m_app + "/input.sql' > '" + out + "'").c_str());
    return ts::ReadFile(out);
  }

  std::string m_app;
  // Static because gtest builds a new fixture object for each test; a plain member would start at
  // 0 again and mkdir would fail on app1.
  static inline int s_folders = 0;
};

TEST_F(DatabaseTest, AnOldTableGetsItsNewColumnsOnceAndKeepsEveryRow) {
  Sqlite3(File("chat_3.1.db"),
          "CREATE TABLE tbl_chat (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGEER, client_id TEXT, time REAL, "
          "text TEXT, attachment TEXT, font TEXT);\n"
          "INSERT INTO tbl_chat (type, client_id, time, text, attachment, font) VALUES "
          "(1, '123456789', 45000.5, 'hello', '', 'c:0xff s:12'), (2, '123456789', 45000.6, 'hi', 'img:0:a.png', '');\n");
  std::wstring error;
  {
    CZTChatRecord record;
    ASSERT_TRUE(record.Open(error)) << WideToUtf8(error);
    std::vector<ZTChatRecordRow> rows;
    ASSERT_TRUE(record.QueryPage(L"f00000001", L"123456789", 0, 10, rows, error));
    ASSERT_EQ(rows.size(), 2u) << "old rows have no account and belong to every agent";
    EXPECT_EQ(rows[0].text, L"hello");
    EXPECT_EQ(rows[0].font, L"c:0xff s:12");
    EXPECT_EQ(rows[1].attachment, L"img:0:a.png");
    EXPECT_TRUE(record.AddRecord(L"f00000001", L"123456789", 1, 45001, L"new", L"", {}, L"nick", L"t1"));
  }
  // The object above is gone by now, and the count of 3 further down needs the line it added to be
  // in the file.
  const std::string schema = Sqlite3Output(File("chat_3.1.db"), "select sql from sqlite_master where name='tbl_chat';");
  const size_t nick = schema.find("nick_name"), self = schema.find("self_account"), ticket = schema.find("ticketid");
  ASSERT_NE(ticket, std::string::npos) << schema;
  // With the check on ticket, these two prove that all three columns exist: npos is the largest
  // size_t, so a missing nick_name or self_account could not be less than the position it is
  // compared with.
  EXPECT_LT(nick, self);
  EXPECT_LT(self, ticket);
  CZTChatRecord again;
  ASSERT_TRUE(again.Open(error));
  EXPECT_EQ(Sqlite3Output(File("chat_3.1.db"), "select sql from sqlite_master where name='tbl_chat';"), schema);
  EXPECT_EQ(again.CountRecords(L"f00000001", L"123456789", error), 3);
}

TEST_F(DatabaseTest, PagesNewerLinesAndWebVisitorsOverATableOfRows) {
  CZTChatRecord record;
  std::wstring error;
  ASSERT_TRUE(record.Open(error));
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(record.AddRecord(L"f00000001", L"123456789", 1 + i % 2, 45000 + i, L"line " + std::to_wstring(i),
                                 i % 10 == 0 ? L"c:0x0 s:12" : L"", {}, L"", L""));
    if (i % 10 == 0) {
      ASSERT_TRUE(record.AddRecord(L"f00000002", L"123456789", 1, 45000 + i, L"other agent", L"", {}, L"", L""));
    }
  }
  EXPECT_EQ(record.LastInsertId(), 110);
  for (const auto& [client, time] : std::vector<std::pair<const wchar_t*, double>>{
           {L"u1001", 46001}, {L"U1002", 46003}, {L"1234567890", 46002}, {L"987654321", 46004}}) {
    ASSERT_TRUE(record.AddRecord(L"f00000001", client, 2, time, L"visit", L"", {}, L"nick of " + std::wstring(client), L""));
  }
  const int count = record.CountRecords(L"f00000001", L"123456789", error);
  EXPECT_EQ(count, 100) << "the rows the pages show";
  std::vector<ZTChatRecordRow> page;
  ASSERT_TRUE(record.QueryPage(L"f00000001", L"123456789", 2, 30, page, error));
  ASSERT_EQ(page.size(), 30u);
  EXPECT_EQ(page.front().text, L"line 60");
  EXPECT_EQ(page.back().text, L"line 89");
  int shown = 0;
  // Pages 0 to 3 give 30, 30, 30 and 10 rows and page 4 is empty, which ends the loop at 100. A
  // failed query leaves the test through ASSERT.
  for (int p = 0;; ++p) {
    std::vector<ZTChatRecordRow> rows;
    ASSERT_TRUE(record.QueryPage(L"f00000001", L"123456789", p, 30, rows, error));
    if (rows.empty()) break;
    shown += static_cast<int>(rows.size());
  }
  EXPECT_EQ(shown, count);
  // The whole table: 100 lines, 10 of the other agent and 4 visits.
  EXPECT_EQ(record.CountRecords(L"", L"", error), 114);
  // A page fetched again after more lines joined shows the same lines.
  ASSERT_TRUE(record.AddRecord(L"f00000001", L"123456789", 1, 45200, L"later", L"", {}, L"", L""));
  std::vector<ZTChatRecordRow> again;
  // Because pages are counted from the oldest row, a line added at the end lengthens only the last
  // page: page 3 grows from 10 rows to 11.
  ASSERT_TRUE(record.QueryPage(L"f00000001", L"123456789", 2, 30, again, error));
  ASSERT_EQ(again.size(), 30u);
  EXPECT_EQ(again.front().id, page.front().id);
  EXPECT_EQ(again.back().id, page.back().id);
  std::vector<ZTChatRecordRow> last;
  ASSERT_TRUE(record.QueryPage(L"f00000001", L"123456789", 3, 30, last, error));
  ASSERT_EQ(last.size(), 11u);
  EXPECT_EQ(last.back().text, L"later");

  std::vector<ZTChatRecordRow> newer;
  // The bound itself is left out: the visit at 46002 is missing, those at 46003 and 46004 come
  // back.
  ASSERT_TRUE(record.QueryNewerThan(L"", L"", 46002, newer, error));
  ASSERT_EQ(newer.size(), 2u);
  EXPECT_EQ(newer[0].clientId, L"U1002");
  newer.clear();
  ASSERT_TRUE(record.QueryNewerThan(L"f00000001", L"123456789", 45097, newer, error));
  EXPECT_EQ(newer.size(), 3u) << "lines 98, 99 and the later one";

  std::vector<ZTChatRecordRow> visitors;
  // Sorted by time, newest first, not by insertion. The clients with a leading u or U and the
  // ten-digit one are listed; the nine-digit 987654321 is left out although its visit is the
  // newest.
  ASSERT_TRUE(record.QueryWebVisitors(L"f00000001", visitors, error));
  ASSERT_EQ(visitors.size(), 3u);
  EXPECT_EQ(visitors[0].clientId, L"U1002");
  EXPECT_EQ(visitors[1].clientId, L"1234567890");
  EXPECT_EQ(visitors[2].clientId, L"u1001");
  EXPECT_EQ(visitors[2].nickName, L"nick of u1001");

  std::wstring font;
  ASSERT_TRUE(record.GetLastFont(1, L"123456789", 50, font, error));
  EXPECT_EQ(font, L"c:0x0 s:12");
}

TEST_F(DatabaseTest, TextsThatLookLikeSqlAreStoredAndReadBackUnchanged) {
  CZTChatRecord record;
  std::wstring error;
  ASSERT_TRUE(record.Open(error));
  // Holds what could end or change a statement: quotes, a semicolon, a comment start, a backslash
  // and the LIKE wildcards, with text outside ASCII. It has no |, which separates the entries of
  // an attachment.
  const std::wstring evil = L"x'); DROP TABLE tbl_chat; -- \"quoted\" ' 中文 \\ %_";
  ZTChatImage picture;
  picture.m_fileName = evil;
  ASSERT_TRUE(record.AddRecord(evil, evil, 1, 45000, evil, evil, {picture}, evil, evil));
  const int64_t id = record.LastInsertId();
  EXPECT_TRUE(record.UpdateColumn(id, L"ticketid", evil + L"2"));
  // SQL cannot bind a column name as a parameter, so the name has to match a known one. The ticket
  // check below also shows that the refused call changed nothing.
  EXPECT_FALSE(record.UpdateColumn(id, L"ticketid = 'x' --", L"y")) << "column names come from the table";
  std::vector<ZTChatRecordRow> rows;
  ASSERT_TRUE(record.QueryPage(evil, evil, 0, 10, rows, error));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, evil);
  EXPECT_EQ(rows[0].clientId, evil);
  EXPECT_EQ(rows[0].selfAccount, evil);
  EXPECT_EQ(rows[0].font, evil);
  EXPECT_EQ(rows[0].nickName, evil);
  EXPECT_EQ(rows[0].ticketId, evil + L"2");
  EXPECT_EQ(rows[0].attachment, L"img:0:" + evil);

  CZTNotifyDatabase notify;
  ASSERT_TRUE(notify.Open(error));
  ASSERT_TRUE(notify.AddNotification(evil, evil, evil, evil, error));
  std::vector<std::wstring> texts;
  ASSERT_TRUE(notify.QueryNotifications(evil, texts, error));
  // Each notification adds three strings to the flat list, in the order they were passed; the
  // client is not among them.
  EXPECT_EQ(texts, (std::vector<std::wstring>{evil, evil, evil}));
}

TEST(ChatAttachment, PicturesAreReadBackAndLinksSkipped) {
  struct Case {
    const wchar_t* text;
    std::vector<std::tuple<int, int, std::wstring>> pictures;  // kind, position, name
  };
  // Entries are split at | and read as prefix, position and name; img gives kind 0, emo 1 and umo
  // 2. The name runs from the second colon to the end of the entry, so later colons stay in it.
  // Links and entries without a position and name yield nothing, and a link does not stop the
  // entries after it.
  const Case cases[] = {
      {L"", {}},
      {L"link:0:4:C:\\a|img:2:x.jpg", {{0, 2, L"x.jpg"}}},
      {L"img:3:a.jpg|emo:10:12.gif|umo:5:y.png", {{0, 3, L"a.jpg"}, {1, 10, L"12.gif"}, {2, 5, L"y.png"}}},
      {L"img:1:c:name:with:colons.png", {{0, 1, L"c:name:with:colons.png"}}},
      {L"img:nocolon|bad|img:", {}},
  };
  for (const Case& c : cases) {
    std::vector<ZTChatImage> pictures;
    CZTChatRecord::ParseAttachment(c.text, pictures);
    ASSERT_EQ(pictures.size(), c.pictures.size()) << WideToUtf8(c.text);
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(pictures[i].m_kind, std::get<0>(c.pictures[i]));
      EXPECT_EQ(pictures[i].m_position, std::get<1>(c.pictures[i]));
      EXPECT_EQ(pictures[i].m_fileName, std::get<2>(c.pictures[i]));
    }
  }
  // The last value of each link picks link_f instead of link; a trailing backslash is kept.
  EXPECT_EQ(CZTChatRecord::MakeLinkAttachment({{0, 4, L"C:\\a", false}, {5, 9, L"C:\\b\\", true}}),
            L"link:0:4:C:\\a|link_f:5:9:C:\\b\\");
}

TEST_F(DatabaseTest, ADamagedFileIsKeptAsideAndALockedOneLeavesTheSessionWithoutRecords) {
  ASSERT_EQ(mkdir((m_app + "/UserData").c_str(), 0700), 0);
  const std::string garbage(8192, 'G');
  ASSERT_TRUE(ts::WriteFile(File("chat_3.1.db"), garbage));
  std::wstring error;
  {
    CZTChatRecord record;
    // Open still succeeds on a damaged file: it sets the file aside and goes on with a database
    // that takes new lines.
    ASSERT_TRUE(record.Open(error)) << WideToUtf8(error);
    ASSERT_FALSE(record.GetSetAsidePath().empty());
    EXPECT_TRUE(record.AddRecord(L"f00000001", L"123456789", 1, 45000, L"after", L"", {}, L"", L""));
    // Turns the Windows path into the native one: the part from \UserData on is put behind m_app
    // and its backslashes become slashes. The check for an empty path comes first because substr
    // throws when find gives npos.
    std::string aside = WideToUtf8(record.GetSetAsidePath());
    aside = m_app + aside.substr(aside.find("\\UserData"));
    for (char& c : aside) c = c == '\\' ? '/' : c;
    EXPECT_EQ(ts::ReadFile(aside), garbage) << "the damaged file is kept as it was";
  }

  // Another program holds the notification file locked.
  {
    CZTNotifyDatabase first;
    ASSERT_TRUE(first.Open(error));
    ASSERT_TRUE(first.AddNotification(L"1", L"t", L"c", L"d", error));
  }
  // The plain reads of this file come before holder opens it and after holder closes it. POSIX
  // drops a process's locks on a file as soon as it closes any descriptor of that file, so a read
  // in between could release the lock under test.
  const std::string before = ts::ReadFile(File("notify.db"));
  sqlitekit::SqliteDatabase holder;
  holder.open(WideToUtf8(GetModuleFolder() + L"UserData\\notify.db"));
  holder.execDML("BEGIN EXCLUSIVE");
  CZTNotifyDatabase locked;
  error.clear();
  EXPECT_FALSE(locked.Open(error));
  EXPECT_NE(WideToUtf8(error).find("locked"), std::string::npos) << WideToUtf8(error);
  holder.execDML("ROLLBACK");
  holder.close();
  EXPECT_EQ(ts::ReadFile(File("notify.db")), before) << "nothing is overwritten";
  EXPECT_TRUE(locked.GetSetAsidePath().empty());
}

TEST_F(DatabaseTest, NotificationsSurviveAReopenAndGoOnReceipt) {
  std::wstring error;
  {
    CZTNotifyDatabase notify;
    ASSERT_TRUE(notify.Open(error)) << "a fresh installation has no UserData yet: " << WideToUtf8(error);
    // Added in reverse order: the query returns them by datetime, and texts that put the year
    // first sort in time order.
    ASSERT_TRUE(notify.AddNotification(L"123456789", L"second", L"b", L"2026-12-26 10:00:02", error));
    ASSERT_TRUE(notify.AddNotification(L"123456789", L"first", L"a", L"2026-12-26 10:00:01", error));
    ASSERT_TRUE(notify.AddNotification(L"987654321", L"other", L"c", L"2026-12-26 10:00:01", error));
  }
  CZTNotifyDatabase notify;
  ASSERT_TRUE(notify.Open(error));
  EXPECT_EQ(notify.CountNotifications(error), 3);
  std::vector<std::wstring> texts;
  ASSERT_TRUE(notify.QueryNotifications(L"123456789", texts, error));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"first", L"a", L"2026-12-26 10:00:01", L"second", L"b",
                                              L"2026-12-26 10:00:02"}));
  ASSERT_TRUE(notify.RemoveNotification(L"123456789", L"2026-12-26 10:00:01", error));
  EXPECT_EQ(notify.CountNotifications(error), 2);
  texts.clear();
  ASSERT_TRUE(notify.QueryNotifications(L"987654321", texts, error));
  EXPECT_EQ(texts.size(), 3u) << "another client's row with the same datetime stays";
}

// SQLite counts every committed transaction in the database file's header (bytes 24 to 27).
uint32_t CommitCounter(const std::string& file) {
  const std::string header = ts::ReadFile(file).substr(0, 28);
  if (header.size() < 28) return 0;
  // The bytes are big-endian, so 0, 0, 1, 2 gives 258. The cast to uint8_t comes first because
  // char may be signed, and a byte of 0x80 or more would then set the high bits too.
  return uint32_t(uint8_t(header[24])) << 24 | uint32_t(uint8_t(header[25])) << 16 |
         uint32_t(uint8_t(header[26])) << 8 | uint32_t(uint8_t(header[27]));
}

TEST_F(DatabaseTest, LinesAddedBeforeTheOwnersNextMessageAreWrittenInOneTransaction) {
  std::wstring error;
  CZTChatRecord record;
  ASSERT_TRUE(record.Open(error)) << WideToUtf8(error);
  int requests = 0;
  // Counts the requests but flushes nothing, so the lines stay waiting until the test flushes
  // them.
  record.SetFlushRequest([&] { ++requests; });
  const std::string file = File("chat_3.1.db");
  const uint32_t before = CommitCounter(file);
  // Must stay below kMaxPendingLines, or a full batch would be written early and the counter would
  // move inside the loop.
  constexpr int kLines = 300;
  for (int i = 0; i < kLines; ++i) {
    ASSERT_TRUE(record.AddRecord(L"f00000001", L"123456789", 2, 46000.0 + i, L"line " + std::to_wstring(i), L"", {},
                                 L"", L""));
  }
  EXPECT_EQ(requests, 1) << "the owner is asked once for the whole batch";
  EXPECT_EQ(CommitCounter(file), before) << "nothing is written before the owner asks";
  ASSERT_TRUE(record.FlushPending());
  EXPECT_EQ(CommitCounter(file), before + 1);
  EXPECT_EQ(record.CountRecords(L"f00000001", L"123456789", error), kLines);
  // A read writes what waits first; a batch that reaches the bound is written at once.
  ASSERT_TRUE(record.AddRecord(L"f00000001", L"123456789", 2, 47000.0, L"waiting", L"", {}, L"", L""));
  // The flush emptied the batch, so the first line after it asks the owner again.
  EXPECT_EQ(requests, 2);
  std::vector<ZTChatRecordRow> rows;
  ASSERT_TRUE(record.QueryNewerThan(L"f00000001", L"123456789", 46999.0, rows, error));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, L"waiting");
  // The query above made the second commit by writing the waiting line. These lines fill a batch
  // up to the bound, which is written without a flush call and makes the third.
  for (size_t i = 0; i < CZTChatRecord::kMaxPendingLines; ++i) {
    ASSERT_TRUE(record.AddRecord(L"f00000001", L"123456789", 2, 48000.0, L"bound", L"", {}, L"", L""));
  }
  EXPECT_EQ(CommitCounter(file), before + 3);
  EXPECT_TRUE(record.FlushPending()) << "nothing waits";
  EXPECT_EQ(CommitCounter(file), before + 3);
}

TEST_F(DatabaseTest, BothDatabasesAndTheirJournalsAreOwnerOnly) {
  std::wstring error;
  CZTChatRecord record;
  CZTNotifyDatabase notify;
  ASSERT_TRUE(record.Open(error)) << WideToUtf8(error);
  ASSERT_TRUE(notify.Open(error)) << WideToUtf8(error);
  const std::string folder = "C:\\app" + std::to_string(s_folders) + "\\UserData\\";
  for (const auto& [name, table] : {std::pair<std::string, std::string>{"chat_3.1.db", "tbl_chat"},
                                    {"notify.db", "tbl_notify"}}) {
    SCOPED_TRACE(name);
    struct stat info {};
    ASSERT_EQ(stat(File(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A write transaction holds the rollback journal open beside the file.
    sqlitekit::SqliteDatabase writer;
    writer.open(folder + name);
    // BEGIN alone makes no journal; SQLite creates it when a page is first changed. The tables
    // hold no rows here, so it is the INSERT that brings the change.
    writer.execDML("BEGIN IMMEDIATE; DELETE FROM " + table + "; INSERT INTO " + table + " DEFAULT VALUES;");
    // Looked at before the ROLLBACK, since ending the transaction removes the journal.
    ASSERT_EQ(stat(File(name + "-journal").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    writer.execDML("ROLLBACK");
  }
}

}  // namespace

/*
 * Keeps chat lines in an SQLite table and reads them back by page, by time or by visitor. Open
 * comes first and creates the table or adds the columns an older one lacks. Both add calls build
 * an attachment text and go through Insert, which writes the line with InsertNow or leaves it in
 * m_pending for FlushPending. Queries, UpdateColumn and LastInsertId flush first, so that waiting
 * lines count for them too. Text is wide in the interface and UTF-8 in the database.
 */
#include "session/CZTChatRecord.h"

#include <sqlite3.h>

#include "foundation/CZTLanguage.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "foundation/time_helpers.h"
#include "sqlitekit/sqlitekit.h"

using sqlitekit::SqliteException;
using sqlitekit::SqliteQuery;
using sqlitekit::SqliteStatement;

namespace {

// AUTOINCREMENT gives every new row an id above all earlier ones, even after deletions. ORDER BY
// id is therefore the order of insertion, and the page starts QueryPage keeps depend on it.
constexpr char kCreateTable[] =
    "CREATE TABLE tbl_chat (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGEER, self_account char(100), "
    "client_id TEXT, nick_name CHAR(100), time REAL, text TEXT, attachment TEXT, font TEXT, ticketid VARCHAR(20) )";
// InsertNow binds by these numbers, so a new column order here needs the same change there. SQLite
// assigns the id.
constexpr char kInsert[] =
    "INSERT INTO tbl_chat (type, self_account, client_id, time, text, attachment, font, nick_name, ticketid) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
// ReadRow reads the fields by their position in this list, so both must change together.
constexpr char kRowColumns[] = "id, type, time, text, attachment, font, client_id, self_account, nick_name, ticketid";
// The rows of one agent: its own and those written before the column existed.
constexpr char kOwnRows[] = "(self_account = ?1 OR self_account IS NULL)";

// Columns added since the first version of the table, in the order they are added.
struct AddedColumn {
  const char* name;
  const char* statement;
};
constexpr AddedColumn kAddedColumns[] = {
    {"nick_name", "alter table tbl_chat add nick_name char(100)"},
    {"self_account", "alter table tbl_chat add self_account char(100)"},
    {"ticketid", "alter table tbl_chat add ticketid VARCHAR(20)"},
};

// The columns UpdateColumn may name.
constexpr const wchar_t* kColumns[] = {L"type", L"self_account", L"client_id", L"nick_name", L"time",
                                       L"text", L"attachment", L"font", L"ticketid"};

std::string U8(const std::wstring& text) { return WideToUtf8(text); }
std::wstring W(const std::string& text) { return Utf8ToWide(text); }

std::wstring ErrorText(const SqliteException& e) { return W(e.what()); }

ZTChatRecordRow ReadRow(const SqliteQuery& query) {
  ZTChatRecordRow row;
  row.id = query.getInt64Field(0);
  row.type = query.getIntField(1);
  row.time = query.getFloatField(2);
  row.text = W(query.getStringField(3));
  row.attachment = W(query.getStringField(4));
  row.font = W(query.getStringField(5));
  row.clientId = W(query.getStringField(6));
  row.selfAccount = W(query.getStringField(7));
  row.nickName = W(query.getStringField(8));
  row.ticketId = W(query.getStringField(9));
  return row;
}

void ReadRows(SqliteQuery query, std::vector<ZTChatRecordRow>& rows) {
  for (; !query.eof(); query.nextRow()) rows.push_back(ReadRow(query));
}

// These two codes mean that the file content itself is unusable. A lock gives another code, and a
// locked file must not be renamed away.
bool IsDamage(const SqliteException& e) { return e.code() == SQLITE_NOTADB || e.code() == SQLITE_CORRUPT; }

}  // namespace

std::wstring DatabaseUnknownError(const wchar_t* section) {
  return CZTLanguage::GetInstance().GetText(section, L"exception", L"未知异常");
}

// prepare runs inside the first try because SQLite hardly reads a file on opening it, so damage
// often shows only at the first statement. The second attempt is outside the try, so its failure
// goes to the caller and no second rename happens.
void OpenDatabaseKeepingDamaged(sqlitekit::SqliteDatabase& db, const std::wstring& path,
                                const std::function<void()>& prepare, std::wstring& setAside) {
  try {
    db.open(U8(path));
    prepare();
    return;
  } catch (const SqliteException& e) {
    // The handle is closed before the move, since Windows does not rename a file that SQLite holds
    // open.
    db.close();
    if (!IsDamage(e)) throw;
    SYSTEMTIME now;
    GetLocalTime(&now);
    setAside = path + FormatWStr(L".damaged-%04d%02d%02d-%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                                 now.wMinute, now.wSecond);
    if (!MoveFileW(path.c_str(), setAside.c_str())) {
      // Nothing was moved, so the caller must not see a path; the rethrow hands on the damage
      // error.
      setAside.clear();
      throw;
    }
    WriteLog(L"database " + path + L" is damaged (" + ErrorText(e) + L"); kept as " + setAside +
             L", a new one is started");
  }
  db.open(U8(path));
  prepare();
}

CZTChatRecord::CZTChatRecord() : m_db(std::make_unique<sqlitekit::SqliteDatabase>()) {}

CZTChatRecord::~CZTChatRecord() {
  if (m_db->isOpen()) FlushPending();
  m_db->close();
}

bool CZTChatRecord::IsOpen() const { return m_db->isOpen(); }

bool CZTChatRecord::Open(std::wstring& error) {
  const std::wstring folder = GetModuleFolder() + L"UserData\\";
  CreateDirectories(folder);
  try {
    OpenDatabaseKeepingDamaged(*m_db, folder + kFileName, [this] { Migrate(); }, m_setAside);
    return true;
  } catch (const SqliteException& e) {
    error = ErrorText(e);
  } catch (...) {
    error = DatabaseUnknownError(L"ChatRecord");
  }
  m_db->close();
  return false;
}

// SQLite updates the CREATE text in sqlite_master on each added column, so that text tells which
// columns exist. If it has nick_name but neither self_account nor ticketid, the last two
// statements run; next time all three names are found and nothing changes.
void CZTChatRecord::Migrate() {
  if (!m_db->tableExists("tbl_chat")) {
    m_db->execDML(kCreateTable);
    return;
  }
  SqliteQuery query = m_db->execQuery("select sql from sqlite_master where name='tbl_chat'");
  const std::string sql = query.eof() ? std::string() : query.getStringField(0);
  query.finalize();
  for (const AddedColumn& column : kAddedColumns) {
    if (sql.find(column.name) == std::string::npos) m_db->execDML(column.statement);
  }
}

// Kind 0 at position 5 with a.png and kind 1 at position 9 with b.gif give
// "img:5:a.png|emo:9:b.gif". Each item adds a bar and the last bar is dropped.
std::wstring CZTChatRecord::MakePictureAttachment(const std::vector<ZTChatImage>& pictures) {
  std::wstring text;
  for (const ZTChatImage& picture : pictures) {
    const wchar_t* prefix = picture.m_kind == 0 ? L"img:" : picture.m_kind == 1 ? L"emo:" : L"umo:";
    text += prefix + std::to_wstring(picture.m_position) + L":" + picture.m_fileName + L"|";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

std::wstring CZTChatRecord::MakeLinkAttachment(const std::vector<ZTChatLink>& links) {
  std::wstring text;
  for (const ZTChatLink& link : links) {
    text += (link.folder ? L"link_f:" : L"link:") + std::to_wstring(link.start) + L":" + std::to_wstring(link.end) +
            L":" + link.target + L"|";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Appends the pictures found. For "img:5:a.png" the next colon after the prefix is at index 5, so
// the position is the "5" before it and the rest is the file name, which may hold further colons.
// Link items are passed over, as their first four characters, "link", match no prefix.
void CZTChatRecord::ParseAttachment(const std::wstring& attachment, std::vector<ZTChatImage>& pictures) {
  const std::wstring text = attachment + L"|";
  size_t start = 0;
  for (size_t bar = text.find(L'|'); bar != std::wstring::npos; start = bar + 1, bar = text.find(L'|', start)) {
    const std::wstring piece = text.substr(start, bar - start);
    if (piece.size() < 4) continue;
    const std::wstring prefix = piece.substr(0, 4);
    const int kind = prefix == L"img:" ? 0 : prefix == L"emo:" ? 1 : prefix == L"umo:" ? 2 : -1;
    if (kind < 0) continue;
    const size_t colon = piece.find(L':', 4);
    if (colon == std::wstring::npos) continue;
    ZTChatImage picture;
    picture.m_kind = kind;
    picture.m_position = WStrToInt(piece.substr(4, colon - 4));
    picture.m_fileName = piece.substr(colon + 1);
    pictures.push_back(std::move(picture));
  }
}

bool CZTChatRecord::Insert(int type, const std::wstring& ownAccount, const std::wstring& peerAccount, double time,
                           const std::wstring& text, const std::wstring& attachment, const std::wstring& font,
                           const std::wstring& nickName, const std::wstring& ticketId) {
  PendingLine line;
  line.type = type;
  line.ownAccount = U8(ownAccount);
  line.peerAccount = U8(peerAccount);
  line.time = time;
  line.text = U8(text);
  line.attachment = U8(attachment);
  line.font = U8(font);
  line.nickName = U8(nickName);
  line.ticketId = U8(ticketId);
  if (!m_flushRequest || m_inCallerTransaction) return InsertNow(line);
  if (!m_db->isOpen()) return false;
  m_pending.push_back(std::move(line));
  if (m_pending.size() >= kMaxPendingLines) return FlushPending();
  if (!m_flushAsked) {
    // Set before the call, so that a request which flushes straight away can clear it; set
    // afterwards, it would stay true and later lines would wait unannounced.
    m_flushAsked = true;
    m_flushRequest();
  }
  return true;
}

bool CZTChatRecord::InsertNow(const PendingLine& line) {
  try {
    SqliteStatement statement = m_db->compileStatement(kInsert);
    statement.bind(1, line.type);
    statement.bind(2, line.ownAccount);
    statement.bind(3, line.peerAccount);
    statement.bind(4, line.time);
    statement.bind(5, line.text);
    statement.bind(6, line.attachment);
    statement.bind(7, line.font);
    statement.bind(8, line.nickName);
    statement.bind(9, line.ticketId);
    statement.execDML();
    return true;
  } catch (...) {
    return false;
  }
}

// With 10 lines waiting and 2 refused, the other 8 are committed, the log says 2 and the result is
// false. If the transaction cannot begin or commit, the whole batch is given up, as it has already
// left m_pending.
bool CZTChatRecord::FlushPending() {
  m_flushAsked = false;
  if (m_pending.empty()) return true;
  std::vector<PendingLine> lines;
  lines.swap(m_pending);
  try {
    // IMMEDIATE takes the write lock now, so another writer shows up here and not halfway through
    // the batch.
    m_db->execDML("BEGIN IMMEDIATE");
  } catch (const SqliteException& e) {
    WriteLog(L"chat record: " + std::to_wstring(lines.size()) + L" lines not stored: " + ErrorText(e));
    return false;
  } catch (...) {
    WriteLog(L"chat record: " + std::to_wstring(lines.size()) + L" lines not stored");
    return false;
  }
  size_t failed = 0;
  for (const PendingLine& line : lines) failed += InsertNow(line) ? 0 : 1;
  try {
    m_db->execDML("COMMIT");
  } catch (const SqliteException& e) {
    try {
      // A COMMIT that fails on a busy file leaves the transaction open, and the next BEGIN would
      // then fail. SQLite may also have ended it already, so an error here is ignored.
      m_db->execDML("ROLLBACK");
    } catch (...) {
    }
    WriteLog(L"chat record: " + std::to_wstring(lines.size()) + L" lines not stored: " + ErrorText(e));
    return false;
  }
  if (failed != 0) WriteLog(L"chat record: " + std::to_wstring(failed) + L" lines not stored");
  return failed == 0;
}

bool CZTChatRecord::AddRecord(const std::wstring& ownAccount, const std::wstring& peerAccount, int type, double time,
                              const std::wstring& text, const std::wstring& font,
                              const std::vector<ZTChatImage>& pictures, const std::wstring& nickName,
                              const std::wstring& ticketId) {
  return Insert(type, ownAccount, peerAccount, time, text, MakePictureAttachment(pictures), font, nickName, ticketId);
}

bool CZTChatRecord::AddRecordWithLinks(const std::wstring& ownAccount, const std::wstring& peerAccount, int type,
                                       double time, const std::wstring& text, const std::vector<ZTChatLink>& links,
                                       const std::wstring& nickName) {
  return Insert(type, ownAccount, peerAccount, time, text, MakeLinkAttachment(links), L"", nickName, L"");
}

// An empty client id counts the whole table, whichever agent wrote the rows. QueryPage makes the
// same choice, so count and pages agree.
int CZTChatRecord::CountRecords(const std::wstring& ownAccount, const std::wstring& clientId, std::wstring& error) {
  FlushPending();
  try {
    if (clientId.empty()) return static_cast<int>(m_db->execScalar("SELECT count(*) FROM tbl_chat"));
    SqliteStatement statement =
        m_db->compileStatement(std::string("SELECT count(*) FROM tbl_chat WHERE client_id = ?2 AND ") + kOwnRows);
    statement.bind(1, U8(ownAccount));
    statement.bind(2, U8(clientId));
    SqliteQuery query = statement.execQuery();
    return query.eof() ? 0 : query.getIntField(0);
  } catch (const SqliteException& e) {
    error = ErrorText(e);
  } catch (...) {
    error = DatabaseUnknownError(L"ChatRecord");
  }
  return -1;
}

// Takes the newest non-empty font below beforeId. With font A in row 3, none in row 5 and beforeId
// 8, row 5 is passed over and A comes back. When no row fits, the result is false and error stays
// untouched.
bool CZTChatRecord::GetLastFont(int type, const std::wstring& clientId, int64_t beforeId, std::wstring& font,
                                std::wstring& error) {
  FlushPending();
  try {
    SqliteStatement statement = m_db->compileStatement(
        "SELECT font FROM tbl_chat WHERE id < ?1 AND type = ?2 AND client_id = ?3 AND font <> '' "
        "ORDER BY id DESC LIMIT 1");
    statement.bind(1, beforeId);
    statement.bind(2, type);
    statement.bind(3, U8(clientId));
    SqliteQuery query = statement.execQuery();
    if (query.eof()) return false;
    font = W(query.getStringField(0));
    return true;
  } catch (const SqliteException& e) {
    error = ErrorText(e);
  } catch (...) {
    error = DatabaseUnknownError(L"ChatRecord");
  }
  return false;
}

// Pages count from 0, so page 2 of 20 rows skips 40. If that page was full and began at id 95, the
// next fetch starts at id 95 instead. Starts are kept by page number, so they hold for one page
// size per conversation.
bool CZTChatRecord::QueryPage(const std::wstring& ownAccount, const std::wstring& clientId, int page, int pageSize,
                              std::vector<ZTChatRecordRow>& rows, std::wstring& error) {
  FlushPending();
  try {
    const std::string select = std::string("SELECT ") + kRowColumns + " FROM tbl_chat";
    if (clientId.empty()) {
      SqliteStatement statement = m_db->compileStatement(select + " ORDER BY id LIMIT ?2 OFFSET ?3");
      statement.bind(2, static_cast<int64_t>(pageSize));
      statement.bind(3, static_cast<int64_t>(page) * pageSize);
      ReadRows(statement.execQuery(), rows);
      return true;
    }
    std::map<int, int64_t>& starts = m_pageStarts[{ownAccount, clientId}];
    auto known = starts.find(page);
    // rows may already hold other rows, so this page is measured from here. The later test for a
    // page size above 0 matters because an empty page of size 0 would count as full, and
    // rows[first] would not exist.
    const size_t first = rows.size();
    if (known != starts.end()) {
      SqliteStatement statement = m_db->compileStatement(select + " WHERE client_id = ?4 AND " + kOwnRows +
                                                         " AND id >= ?3 ORDER BY id LIMIT ?2");
      statement.bind(1, U8(ownAccount));
      statement.bind(2, static_cast<int64_t>(pageSize));
      statement.bind(3, known->second);
      statement.bind(4, U8(clientId));
      ReadRows(statement.execQuery(), rows);
      return true;
    }
    SqliteStatement statement =
        m_db->compileStatement(select + " WHERE client_id = ?4 AND " + kOwnRows + " ORDER BY id LIMIT ?2 OFFSET ?3");
    statement.bind(1, U8(ownAccount));
    statement.bind(2, static_cast<int64_t>(pageSize));
    statement.bind(3, static_cast<int64_t>(page) * pageSize);
    statement.bind(4, U8(clientId));
    ReadRows(statement.execQuery(), rows);
    // Only a full page is sure to start where it will later: a short last page may still grow.
    if (rows.size() - first == static_cast<size_t>(pageSize) && pageSize > 0) starts[page] = rows[first].id;
    return true;
  } catch (const SqliteException& e) {
    error = ErrorText(e);
  } catch (...) {
    error = DatabaseUnknownError(L"ChatRecord");
  }
  return false;
}

// Grouping gives one row per client id, ordered by the latest time in each group. Only clientId
// and nickName are filled, so id stays 0. SQLite's LIKE ignores ASCII case, so "U12" matches as
// "u12" does.
bool CZTChatRecord::QueryWebVisitors(const std::wstring& ownAccount, std::vector<ZTChatRecordRow>& rows,
                                     std::wstring& error) {
  FlushPending();
  try {
    SqliteStatement statement = m_db->compileStatement(
        std::string("SELECT client_id, nick_name FROM tbl_chat WHERE ") + kOwnRows +
        " AND (length(client_id) > 9 OR client_id LIKE 'u%') GROUP BY client_id ORDER BY max(time) DESC");
    statement.bind(1, U8(ownAccount));
    for (SqliteQuery query = statement.execQuery(); !query.eof(); query.nextRow()) {
      ZTChatRecordRow row;
      row.clientId = W(query.getStringField(0));
      row.nickName = W(query.getStringField(1));
      rows.push_back(std::move(row));
    }
    return true;
  } catch (const SqliteException& e) {
    error = ErrorText(e);
  } catch (...) {
    error = DatabaseUnknownError(L"ChatRecord");
  }
  return false;
}

// The comparison is strict, so a row with exactly the given time is left out. Rows come in order
// of insertion, not of time.
bool CZTChatRecord::QueryNewerThan(const std::wstring& ownAccount, const std::wstring& clientId, double time,
                                   std::vector<ZTChatRecordRow>& rows, std::wstring& error) {
  FlushPending();
  try {
    const std::string select = std::string("SELECT ") + kRowColumns + " FROM tbl_chat WHERE time > ?2";
    SqliteStatement statement =
        clientId.empty() ? m_db->compileStatement(select + " ORDER BY id")
                         : m_db->compileStatement(select + " AND client_id = ?3 AND " + kOwnRows + " ORDER BY id");
    statement.bind(2, time);
    // The shorter statement has no parameter 3, and SQLite refuses to bind a number that a
    // statement lacks.
    if (!clientId.empty()) {
      statement.bind(1, U8(ownAccount));
      statement.bind(3, U8(clientId));
    }
    ReadRows(statement.execQuery(), rows);
    return true;
  } catch (const SqliteException& e) {
    error = ErrorText(e);
  } catch (...) {
    error = DatabaseUnknownError(L"ChatRecord");
  }
  return false;
}

// Flushing first makes the id that of the newest stored line, even when its add had only queued
// it.
int64_t CZTChatRecord::LastInsertId() {
  FlushPending();
  try {
    // The connection's own last insert, not a query over the table.
    return m_db->lastRowId();
  } catch (...) {
    return -1;
  }
}

// Column names cannot be bound, so the name in the SQL text comes from kColumns, which leaves out
// id. The value is bound as text, and SQLite turns it into a number for type and time by column
// affinity. A rowId without a row still gives true, because an UPDATE that touches nothing is no
// error.
bool CZTChatRecord::UpdateColumn(int64_t rowId, const std::wstring& column, const std::wstring& value) {
  FlushPending();
  const wchar_t* name = nullptr;
  for (const wchar_t* known : kColumns) {
    if (column == known) name = known;
  }
  if (!name) {
    WriteLog(L"chat record: no column " + column + L" to update");
    return false;
  }
  try {
    SqliteStatement statement = m_db->compileStatement("UPDATE tbl_chat SET " + U8(name) + " = ?1 WHERE id = ?2");
    statement.bind(1, U8(value));
    statement.bind(2, rowId);
    statement.execDML();
    // A row that changes its party or agent moves between conversations.
    if (column == L"client_id" || column == L"self_account") m_pageStarts.clear();
    return true;
  } catch (...) {
    return false;
  }
}

// Writes the waiting lines first, since the flush needs a transaction of its own. With the flag
// set, Insert then writes straight into this one, so m_pending stays empty and flushes by queries
// do nothing until Commit.
bool CZTChatRecord::Begin() {
  FlushPending();
  try {
    m_db->execDML("BEGIN");
    m_inCallerTransaction = true;
    return true;
  } catch (...) {
    return false;
  }
}

bool CZTChatRecord::Commit() {
  m_inCallerTransaction = false;
  try {
    m_db->execDML("COMMIT");
    return true;
  } catch (...) {
    return false;
  }
}

// The break goes in front of a text, so none follows the last: "a", "" and "b" give "a", an empty
// line and "b".
std::wstring ChatUploadText(const std::vector<ZTChatRecordRow>& rows) {
  std::wstring lines;
  for (const ZTChatRecordRow& row : rows) {
    if (!lines.empty()) lines += L'\n';
    lines += row.text;
  }
  return lines;
}

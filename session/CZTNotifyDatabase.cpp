/*
 * Keeps notifications per client as text rows in an SQLite file in the UserData folder beside the
 * module. Open has to succeed before the other calls are of use. Each call compiles its own
 * statement, converts text between wide and UTF-8, and turns exceptions into a false or zero
 * result with the reason in error, so none of those caught reaches the caller.
 */
#include "session/CZTNotifyDatabase.h"

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTChatRecord.h"
#include "sqlitekit/sqlitekit.h"

using sqlitekit::SqliteException;
using sqlitekit::SqliteQuery;
using sqlitekit::SqliteStatement;

namespace {

constexpr wchar_t kSection[] = L"NotifyDatabase";

}  // namespace

CZTNotifyDatabase::CZTNotifyDatabase() : m_db(std::make_unique<sqlitekit::SqliteDatabase>()) {}

CZTNotifyDatabase::~CZTNotifyDatabase() { m_db->close(); }

bool CZTNotifyDatabase::Open(std::wstring& error) {
  // UserData may not exist yet on a fresh installation: without it nothing would be stored.
  const std::wstring folder = GetModuleFolder() + L"UserData\\";
  CreateDirectories(folder);
  try {
    OpenDatabaseKeepingDamaged(
        *m_db, folder + L"notify.db",
        [this] {
          // An existing table is left alone, so earlier notifications survive a restart.
          if (!m_db->tableExists("tbl_notify")) {
            m_db->execDML("CREATE TABLE tbl_notify (client_id TEXT, title TEXT, content TEXT, datetime TEXT)");
          }
        },
        m_setAside);
    return true;
  } catch (const SqliteException& e) {
    error = Utf8ToWide(e.what());
  } catch (...) {
    error = DatabaseUnknownError(kSection);
  }
  // Reached only after an exception, since success has returned above; a half-opened database is
  // not kept.
  m_db->close();
  return false;
}

// Counts the rows of all clients together. Zero means an empty table or a failure; only error
// tells them apart, and it is not cleared on success, so pass it in empty.
int CZTNotifyDatabase::CountNotifications(std::wstring& error) {
  try {
    return static_cast<int>(m_db->execScalar("SELECT count(*) FROM tbl_notify"));
  } catch (const SqliteException& e) {
    error = Utf8ToWide(e.what());
  } catch (...) {
    error = DatabaseUnknownError(kSection);
  }
  return 0;
}

// Appends three strings per row to texts without clearing it: from an empty vector, two rows give
// six entries, and the second row's title is at index 3. No match is a success that adds nothing.
// Order follows the text of datetime, so "10:00" comes before "9:00".
bool CZTNotifyDatabase::QueryNotifications(const std::wstring& clientId, std::vector<std::wstring>& texts,
                                           std::wstring& error) {
  try {
    SqliteStatement statement = m_db->compileStatement(
        "SELECT title, content, datetime FROM tbl_notify WHERE client_id = ?1 ORDER BY datetime");
    statement.bind(1, WideToUtf8(clientId));
    for (SqliteQuery query = statement.execQuery(); !query.eof(); query.nextRow()) {
      for (int field = 0; field < 3; ++field) texts.push_back(Utf8ToWide(query.getStringField(field)));
    }
    return true;
  } catch (const SqliteException& e) {
    error = Utf8ToWide(e.what());
  } catch (...) {
    error = DatabaseUnknownError(kSection);
  }
  return false;
}

// The table has no unique key, so adding the same notification twice stores two rows.
bool CZTNotifyDatabase::AddNotification(const std::wstring& clientId, const std::wstring& title,
                                        const std::wstring& content, const std::wstring& datetime,
                                        std::wstring& error) {
  try {
    SqliteStatement statement = m_db->compileStatement(
        "INSERT INTO tbl_notify (client_id, title, content, datetime) VALUES (?1, ?2, ?3, ?4)");
    statement.bind(1, WideToUtf8(clientId));
    statement.bind(2, WideToUtf8(title));
    statement.bind(3, WideToUtf8(content));
    statement.bind(4, WideToUtf8(datetime));
    statement.execDML();
    return true;
  } catch (const SqliteException& e) {
    error = Utf8ToWide(e.what());
  } catch (...) {
    error = DatabaseUnknownError(kSection);
  }
  return false;
}

// Removes every row of the client with exactly this datetime text, so two notifications with the
// same stamp go together. True also when no row matched, because the statement's result is not
// looked at.
bool CZTNotifyDatabase::RemoveNotification(const std::wstring& clientId, const std::wstring& datetime,
                                           std::wstring& error) {
  try {
    SqliteStatement statement =
        m_db->compileStatement("DELETE FROM tbl_notify WHERE client_id = ?1 AND datetime = ?2");
    statement.bind(1, WideToUtf8(clientId));
    statement.bind(2, WideToUtf8(datetime));
    statement.execDML();
    return true;
  } catch (const SqliteException& e) {
    error = Utf8ToWide(e.what());
  } catch (...) {
    error = DatabaseUnknownError(kSection);
  }
  return false;
}

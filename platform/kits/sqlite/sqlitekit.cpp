/*
 * Runs SQL through SQLite's C interface and reports failed calls as SqliteException. A
 * SqliteDatabase holds the connection and prepares SQL into statement handles, each owned by one
 * SqliteStatement or SqliteQuery, which finalizes it. Parameters are bound on a SqliteStatement;
 * its execQuery then passes the handle to a SqliteQuery, which steps to the first row at once and
 * further with nextRow. A database must be opened before it can run or compile SQL.
 */
#include "sqlitekit/sqlitekit.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <vector>

#include "platform/win32/standin/native_path.h"
#include "platform/base/utf.h"

#include <utility>

namespace sqlitekit {

namespace {

// sqlite3_errmsg describes the latest failed call on the connection, so this must run before
// another call on db replaces the text; without a connection the text comes from rc alone.
[[noreturn]] void Throw(sqlite3* db, int rc, const std::string& what) {
  std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  throw SqliteException(rc, message);
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) Throw(db, rc, "cannot prepare the statement");
  if (!statement) throw SqliteException(SQLITE_MISUSE, "the statement is empty");
  return statement;
}

}  // namespace

// ---- query ----

SqliteQuery::SqliteQuery(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement), m_eof(false) {
  step();
}

SqliteQuery::~SqliteQuery() { finalize(); }

SqliteQuery::SqliteQuery(SqliteQuery&& other) noexcept
    : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr)), m_eof(std::exchange(other.m_eof, true)) {}

SqliteQuery& SqliteQuery::operator=(SqliteQuery&& other) noexcept {
  if (this == &other) return *this;
  finalize();
  m_db = other.m_db;
  m_statement = std::exchange(other.m_statement, nullptr);
  m_eof = std::exchange(other.m_eof, true);
  return *this;
}

void SqliteQuery::step() {
  const int rc = sqlite3_step(m_statement);
  if (rc == SQLITE_ROW) return;
  // Set before the throw too, so a query whose step failed counts as finished and nextRow will not
  // step it again.
  m_eof = true;
  if (rc != SQLITE_DONE) Throw(m_db, rc, "cannot read the next row");
}

void SqliteQuery::nextRow() {
  // SQLite may start a finished statement over when it is stepped again, so the end of the rows is
  // final here.
  if (!m_statement || m_eof) return;
  step();
}

int SqliteQuery::numFields() const { return m_statement ? sqlite3_column_count(m_statement) : 0; }

// Fields count from 0, so a two-column row takes 0 and 1, and 2 throws SQLITE_RANGE. The getters
// reach this check through fieldIsNull, before SQLite is asked for a column.
void SqliteQuery::checkField(int field) const {
  if (!m_statement || m_eof) throw SqliteException(SQLITE_MISUSE, "no current row");
  if (field < 0 || field >= sqlite3_column_count(m_statement)) {
    throw SqliteException(SQLITE_RANGE, "no field " + std::to_string(field));
  }
}

bool SqliteQuery::fieldIsNull(int field) const {
  checkField(field);
  return sqlite3_column_type(m_statement, field) == SQLITE_NULL;
}

int64_t SqliteQuery::getInt64Field(int field, int64_t nullValue) const {
  if (fieldIsNull(field)) return nullValue;
  return sqlite3_column_int64(m_statement, field);
}

double SqliteQuery::getFloatField(int field, double nullValue) const {
  if (fieldIsNull(field)) return nullValue;
  return sqlite3_column_double(m_statement, field);
}

std::string SqliteQuery::getStringField(int field, const std::string& nullValue) const {
  if (fieldIsNull(field)) return nullValue;
  // The text is fetched first because that call may convert the value to UTF-8, and
  // sqlite3_column_bytes then gives the length of the converted text. Using that length keeps
  // embedded zero bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, field));
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, field)));
}

void SqliteQuery::finalize() {
  if (m_statement) sqlite3_finalize(m_statement);
  m_statement = nullptr;
  m_eof = true;
}

// ---- statement ----

SqliteStatement::~SqliteStatement() { finalize(); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_statement(std::exchange(other.m_statement, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this == &other) return *this;
  finalize();
  m_db = other.m_db;
  m_statement = std::exchange(other.m_statement, nullptr);
  return *this;
}

void SqliteStatement::check(int rc) const {
  if (rc != SQLITE_OK) Throw(m_db, rc, "cannot bind the parameter");
}

void SqliteStatement::bind(int parameter, const std::string& value) {
  if (!m_statement) throw SqliteException(SQLITE_MISUSE, "no statement");
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text during the call, so value
  // may be gone before the statement runs.
  check(sqlite3_bind_text(m_statement, parameter, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bind(int parameter, int64_t value) {
  if (!m_statement) throw SqliteException(SQLITE_MISUSE, "no statement");
  check(sqlite3_bind_int64(m_statement, parameter, value));
}

void SqliteStatement::bind(int parameter, double value) {
  if (!m_statement) throw SqliteException(SQLITE_MISUSE, "no statement");
  check(sqlite3_bind_double(m_statement, parameter, value));
}

void SqliteStatement::bindNull(int parameter) {
  if (!m_statement) throw SqliteException(SQLITE_MISUSE, "no statement");
  check(sqlite3_bind_null(m_statement, parameter));
}

int SqliteStatement::execDML() {
  if (!m_statement) throw SqliteException(SQLITE_MISUSE, "no statement");
  const int rc = sqlite3_step(m_statement);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    sqlite3_reset(m_statement);
    Throw(m_db, rc, "cannot run the statement");
  }
  const int changed = sqlite3_changes(m_db);
  // Resetting ends the run but keeps the bound values, so the next execDML needs to bind only the
  // parameters that differ.
  sqlite3_reset(m_statement);
  return changed;
}

SqliteQuery SqliteStatement::execQuery() {
  if (!m_statement) throw SqliteException(SQLITE_MISUSE, "no statement");
  // The query owns the statement from now on; this object is spent.
  return SqliteQuery(m_db, std::exchange(m_statement, nullptr));
}

void SqliteStatement::reset() {
  if (m_statement) sqlite3_reset(m_statement);
}

void SqliteStatement::finalize() {
  if (m_statement) sqlite3_finalize(m_statement);
  m_statement = nullptr;
}

// ---- database ----

SqliteDatabase::~SqliteDatabase() { close(); }

void SqliteDatabase::open(const std::string& path, int busyTimeoutMs) {
  // A connection already open is closed first; m_db is set again only on success, so a failed open
  // leaves the object closed.
  close();
  // The path is a Windows path (drive C: and backslashes), as the programs give it.
  const std::wstring windowsPath = utf::WideFromUtf8(path);
  std::vector<char> native(4096);
  const DWORD length = GetNativePathA(windowsPath.c_str(), native.data(), static_cast<DWORD>(native.size()));
  if (length == 0 || length >= native.size()) throw SqliteException(SQLITE_CANTOPEN, "cannot map the path " + path);
  // SQLite would create the file world-readable; made here owner-only, its journals take the
  // database's mode when SQLite creates them.
  const int created = ::open(native.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL fails on an existing file, which keeps its mode and contents; other failures are left
  // for sqlite3_open_v2 to report.
  if (created >= 0) ::close(created);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(native.data(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // The message is copied out first, since SQLite can return a handle even when opening fails,
    // and closing it frees the text.
    sqlite3_close(db);
    throw SqliteException(rc, message);
  }
  sqlite3_busy_timeout(db, busyTimeoutMs);
  m_db = db;
}

void SqliteDatabase::close() {
  // sqlite3_close_v2 puts off the real close while statements are still open, so a SqliteQuery may
  // outlive this object.
  if (m_db) sqlite3_close_v2(m_db);
  m_db = nullptr;
}

sqlite3* SqliteDatabase::checkedDb() const {
  if (!m_db) throw SqliteException(SQLITE_MISUSE, "the database is not open");
  return m_db;
}

bool SqliteDatabase::tableExists(const std::string& table) {
  SqliteStatement statement(checkedDb(), Prepare(checkedDb(), "select count(*) from sqlite_master where type='table' and name=?1"));
  statement.bind(1, table);
  SqliteQuery query = statement.execQuery();
  return !query.eof() && query.getInt64Field(0) > 0;
}

int SqliteDatabase::execDML(const std::string& sql) {
  char* error = nullptr;
  // sqlite3_exec runs the statements in order and stops at the first failure; earlier ones are not
  // undone unless a transaction around them is rolled back.
  const int rc = sqlite3_exec(checkedDb(), sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw SqliteException(rc, message);
  }
  return sqlite3_changes(m_db);
}

SqliteQuery SqliteDatabase::execQuery(const std::string& sql) {
  return SqliteQuery(checkedDb(), Prepare(checkedDb(), sql));
}

// NULL reads as 0, so select max(id) on an empty table, which still gives one row, returns 0
// instead of throwing.
int64_t SqliteDatabase::execScalar(const std::string& sql) {
  SqliteQuery query = execQuery(sql);
  if (query.eof() || query.numFields() < 1) throw SqliteException(SQLITE_ERROR, "the query gave no value");
  return query.getInt64Field(0);
}

SqliteStatement SqliteDatabase::compileStatement(const std::string& sql) {
  return SqliteStatement(checkedDb(), Prepare(checkedDb(), sql));
}

int64_t SqliteDatabase::lastRowId() const { return sqlite3_last_insert_rowid(checkedDb()); }

}  // namespace sqlitekit

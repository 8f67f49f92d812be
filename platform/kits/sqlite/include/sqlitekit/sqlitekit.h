// A thin layer over SQLite 3 in the manner of the database kit the programs are written against:
// a database, queries that step through rows, compiled statements with numbered parameters
// (?1, ?2 ...), and one exception type for every error. Texts are UTF-8.
//
// Threads: one object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlitekit {

class SqliteException : public std::runtime_error {
 public:
  SqliteException(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

// The rows of one query; the first row is current once the query is made.
class SqliteQuery {
 public:
  SqliteQuery() = default;
  SqliteQuery(sqlite3* db, sqlite3_stmt* statement);  // takes the statement, steps to the first row
  ~SqliteQuery();
  SqliteQuery(SqliteQuery&& other) noexcept;
  SqliteQuery& operator=(SqliteQuery&& other) noexcept;
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  bool eof() const { return m_eof; }
  void nextRow();
  int numFields() const;
  bool fieldIsNull(int field) const;
  int64_t getInt64Field(int field, int64_t nullValue = 0) const;
  int getIntField(int field, int nullValue = 0) const { return static_cast<int>(getInt64Field(field, nullValue)); }
  double getFloatField(int field, double nullValue = 0) const;
  std::string getStringField(int field, const std::string& nullValue = std::string()) const;
  void finalize();

 private:
  void step();
  void checkField(int field) const;

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_statement = nullptr;
  bool m_eof = true;
};

// A compiled statement with numbered parameters, run as often as needed.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void bind(int parameter, const std::string& value);
  void bind(int parameter, int64_t value);
  void bind(int parameter, int value) { bind(parameter, static_cast<int64_t>(value)); }
  void bind(int parameter, double value);
  void bindNull(int parameter);
  // Runs a statement that returns no rows; the number of rows it changed.
  int execDML();
  // Runs a statement that returns rows; the statement is left to the query until it is reset.
  SqliteQuery execQuery();
  void reset();
  void finalize();

 private:
  void check(int rc) const;

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_statement = nullptr;
};

class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Opens (or creates) the file at a Windows path (UTF-8); a busy database is waited for up to
  // busyTimeoutMs.
  void open(const std::string& path, int busyTimeoutMs = 2000);
  void close();
  bool isOpen() const { return m_db != nullptr; }
  bool tableExists(const std::string& table);
  // Runs statements without parameters and without rows; the rows the last one changed.
  int execDML(const std::string& sql);
  SqliteQuery execQuery(const std::string& sql);
  // The first column of the first row as a number; throws when there is no row.
  int64_t execScalar(const std::string& sql);
  SqliteStatement compileStatement(const std::string& sql);
  int64_t lastRowId() const;

 private:
  sqlite3* checkedDb() const;

  sqlite3* m_db = nullptr;
};

}  // namespace sqlitekit

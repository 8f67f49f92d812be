// Chat-record inserts per second, one by one and inside a transaction, beside raw SQLite inserts
// of the same rows through the C API (target: at least 50% of the raw rate), and the time of a
// page fetch at page 1 and at page 1000 of 100k rows (target: within 3x of page 1).
//
// Run: bench_chat_record   (prints the figures and the targets; exit 0 when both are met)
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"
#include "session/CZTChatRecord.h"
#include "testing/support.h"

namespace {

using Clock = std::chrono::steady_clock;
// The one-by-one run is kept short because each of its inserts commits by itself. The store
// receives 2,000 rows singly and then 98,000 in a transaction, which makes the 100,000 rows the
// page fetches run over.
constexpr int kSingleRows = 2000;
constexpr int kBatchRows = 100000;
constexpr int kPageSize = 30;
constexpr int kFetches = 200;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::wstring Text(int i) { return L"a chat line of an ordinary length, number " + std::to_wstring(i); }

// Only the inserts and the optional BEGIN and COMMIT are timed; opening, creating the table and
// closing stay outside. The path must name a new file for each call, so that the table starts
// empty.
double RawRate(const std::string& path, int rows, bool transaction) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // SQLite takes a column's affinity from its type name, and any name containing INT gives integer
  // affinity, so the type column stores integers as spelled here.
  sqlite3_exec(db,
               "CREATE TABLE tbl_chat (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGEER, self_account char(100), "
               "client_id TEXT, nick_name CHAR(100), time REAL, text TEXT, attachment TEXT, font TEXT, ticketid "
               "VARCHAR(20) )",
               nullptr, nullptr, nullptr);
  const auto start = Clock::now();
  // Without this BEGIN, SQLite wraps every INSERT in a transaction of its own, and that cost per
  // row is what the one-by-one figure shows.
  if (transaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < rows; ++i) {
    // As the store does: one statement per line, every value bound.
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tbl_chat (type, self_account, client_id, time, text, attachment, font, "
                       "nick_name, ticketid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                       -1, &statement, nullptr);
    const std::string text = WideToUtf8(Text(i));
    sqlite3_bind_int(statement, 1, 1 + i % 2);
    sqlite3_bind_text(statement, 2, "f00000001", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 3, "123456789", -1, SQLITE_TRANSIENT);
    // Times rise by 0.001 a row: row 1500 gets 45001.5.
    sqlite3_bind_double(statement, 4, 45000 + i / 1000.0);
    sqlite3_bind_text(statement, 5, text.c_str(), -1, SQLITE_TRANSIENT);
    // Attachment, font, nick name and ticket id are bound as empty strings, not NULL.
    for (int p = 6; p <= 9; ++p) sqlite3_bind_text(statement, p, "", -1, SQLITE_TRANSIENT);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
  }
  // The commit falls inside the timed span, so the batch rate includes its cost.
  if (transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double rate = rows / Seconds(Clock::now() - start);
  sqlite3_close(db);
  return rate;
}

// The values must stay equal to those RawRate binds, or the two rates no longer compare. The index
// restarts at 0 on each call, so the second run repeats the times and texts of the first 2,000
// rows.
double StoreRate(CZTChatRecord& record, int rows, bool transaction) {
  const auto start = Clock::now();
  if (transaction) record.Begin();
  for (int i = 0; i < rows; ++i) {
    record.AddRecord(L"f00000001", L"123456789", 1 + i % 2, 45000 + i / 1000.0, Text(i), L"", {}, L"", L"");
  }
  if (transaction) record.Commit();
  return rows / Seconds(Clock::now() - start);
}

// Gives the mean of 200 fetches, each into a new vector: 0.1 s in all is 500 us a fetch.
double PageMicroseconds(CZTChatRecord& record, int page) {
  std::wstring error;
  const auto start = Clock::now();
  for (int i = 0; i < kFetches; ++i) {
    std::vector<ZTChatRecordRow> rows;
    record.QueryPage(L"f00000001", L"123456789", page, kPageSize, rows, error);
    // At 30 rows a page, 100,000 rows fill 3,333 pages, so page 1000 should be full too.
    if (rows.size() != kPageSize) std::fprintf(stderr, "page %d has %zu rows\n", page, rows.size());
  }
  return Seconds(Clock::now() - start) * 1e6 / kFetches;
}

}  // namespace

int main() {
  testing_support::TempRoot root;
  const std::string app = root.path() + "/app";
  CreateDirectories(L"C:\\app\\");
  SetModuleFolderForTest(L"C:\\app\\");
  CZTChatRecord record;
  std::wstring error;
  if (!record.Open(error)) {
    std::fprintf(stderr, "cannot open the chat record: %s\n", WideToUtf8(error).c_str());
    // Exit code 2 marks a failed setup, apart from 1 for a missed target.
    return 2;
  }
  const double rawSingle = RawRate(app + "/raw1.db", kSingleRows, false);
  const double rawBatch = RawRate(app + "/raw2.db", kBatchRows, true);
  const double single = StoreRate(record, kSingleRows, false);
  const double batch = StoreRate(record, kBatchRows - kSingleRows, true);
  // The fetches must follow both store runs, which build up the rows they page through.
  const double first = PageMicroseconds(record, 1);
  const double thousandth = PageMicroseconds(record, 1000);
  std::printf("inserts one by one:      %9.0f rows/s (raw SQLite %9.0f rows/s, %3.0f%%)\n", single, rawSingle,
              100 * single / rawSingle);
  std::printf("inserts in a transaction:%9.0f rows/s (raw SQLite %9.0f rows/s, %3.0f%%)\n", batch, rawBatch,
              100 * batch / rawBatch);
  std::printf("page 1 of 100k rows:     %9.1f us\n", first);
  std::printf("page 1000 of 100k rows:  %9.1f us (%.1fx page 1)\n", thousandth, thousandth / first);
  // Both ways of inserting must reach half their own raw rate: against 40,000 raw rows/s, 20,000
  // is enough.
  const bool inserts = single >= 0.5 * rawSingle && batch >= 0.5 * rawBatch;
  const bool pages = thousandth <= 3 * first;
  std::printf("target: inserts at least 50%% of raw SQLite: %s\n", inserts ? "pass" : "FAIL");
  std::printf("target: page 1000 within 3x of page 1: %s\n", pages ? "pass" : "FAIL");
  SetModuleFolderForTest(L"");
  return inserts && pages ? 0 : 1;
}

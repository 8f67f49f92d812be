// The agent's local chat history: UserData\chat_3.1.db beside the program, table tbl_chat with
// every chat line, status line and picture or link reference of every conversation.
//
// Attachment text: items joined by "|": pictures "img:" (kind 0), "emo:" (1) or "umo:" (others),
// the position in the text, ":" and the file name; links "link:" or "link_f:", start, ":", end,
// ":" and the target.
//
// Every value is bound as a statement parameter; column names come from the table's fixed set.
// Every operation catches its errors: queries report false (or -1 for counts and ids) with the
// error text, inserts and updates false. A damaged file is renamed aside (kept, never written)
// and a fresh one started; a file another program holds locked leaves this session without
// records.
//
// Lines are written in batches when the owner asks for it (SetFlushRequest): an added line
// waits, with the others that come before the owner's next message, and all go in one
// transaction, so that a flood of lines costs one commit per batch instead of one per line.
// Every read, update and id query writes the waiting lines first. An add that waits reports
// true; a batch that cannot be written is logged with the number of lines it held.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/ZTChatImage.h"

namespace sqlitekit {
class SqliteDatabase;
}

struct ZTChatRecordRow {
  int64_t id = 0;
  int type = 0;
  double time = 0;
  std::wstring text;
  std::wstring attachment;
  std::wstring font;
  std::wstring clientId;
  std::wstring selfAccount;  // empty for rows written before the column existed
  std::wstring nickName;
  std::wstring ticketId;
};

class CZTChatRecord {
 public:
  static constexpr const wchar_t* kFileName = L"chat_3.1.db";

  CZTChatRecord();
  virtual ~CZTChatRecord();
  CZTChatRecord(const CZTChatRecord&) = delete;
  CZTChatRecord& operator=(const CZTChatRecord&) = delete;

  // <program folder>UserData\chat_3.1.db, created when missing, older tables brought up to date.
  bool Open(std::wstring& error);
  bool IsOpen() const;
  // The file a damaged database was renamed to at Open (empty when none was).
  const std::wstring& GetSetAsidePath() const { return m_setAside; }

  bool AddRecord(const std::wstring& ownAccount, const std::wstring& peerAccount, int type, double time,
                 const std::wstring& text, const std::wstring& font, const std::vector<ZTChatImage>& pictures,
                 const std::wstring& nickName, const std::wstring& ticketId);
  bool AddRecordWithLinks(const std::wstring& ownAccount, const std::wstring& peerAccount, int type, double time,
                          const std::wstring& text, const std::vector<ZTChatLink>& links,
                          const std::wstring& nickName);
  static void ParseAttachment(const std::wstring& attachment, std::vector<ZTChatImage>& pictures);
  static std::wstring MakePictureAttachment(const std::vector<ZTChatImage>& pictures);
  static std::wstring MakeLinkAttachment(const std::vector<ZTChatLink>& links);

  // The rows QueryPage pages through: of the client id (all when empty) whose self_account is
  // the own account or unset. -1 on failure.
  int CountRecords(const std::wstring& ownAccount, const std::wstring& clientId, std::wstring& error);
  bool GetLastFont(int type, const std::wstring& clientId, int64_t beforeId, std::wstring& font,
                   std::wstring& error);
  bool QueryPage(const std::wstring& ownAccount, const std::wstring& clientId, int page, int pageSize,
                 std::vector<ZTChatRecordRow>& rows, std::wstring& error);
  // Distinct web and IM visitors (client ids longer than 9 or beginning with "u"), newest first:
  // client id and nick name.
  bool QueryWebVisitors(const std::wstring& ownAccount, std::vector<ZTChatRecordRow>& rows, std::wstring& error);
  bool QueryNewerThan(const std::wstring& ownAccount, const std::wstring& clientId, double time,
                      std::vector<ZTChatRecordRow>& rows, std::wstring& error);
  // The row id of the last insert on this connection; -1 on failure.
  int64_t LastInsertId();
  bool UpdateColumn(int64_t rowId, const std::wstring& column, const std::wstring& value);

  // Inserts inside one transaction (many lines at once).
  bool Begin();
  bool Commit();

  // Called when a line starts waiting; the owner then calls FlushPending soon, on this thread.
  // Without one, every line is written as it is added.
  void SetFlushRequest(std::function<void()> request) { m_flushRequest = std::move(request); }
  // Writes the waiting lines in one transaction; false when they could not be written (logged).
  bool FlushPending();
  // Lines that wait beyond this are written at once.
  static constexpr size_t kMaxPendingLines = 500;

 private:
  struct PendingLine {
    int type = 0;
    std::string ownAccount, peerAccount, text, attachment, font, nickName, ticketId;
    double time = 0;
  };
  bool InsertNow(const PendingLine& line);
  bool Insert(int type, const std::wstring& ownAccount, const std::wstring& peerAccount, double time,
              const std::wstring& text, const std::wstring& attachment, const std::wstring& font,
              const std::wstring& nickName, const std::wstring& ticketId);
  void Migrate();

  std::unique_ptr<sqlitekit::SqliteDatabase> m_db;
  std::function<void()> m_flushRequest;
  std::vector<PendingLine> m_pending;
  bool m_flushAsked = false;
  bool m_inCallerTransaction = false;  // between Begin and Commit lines go in at once
  std::wstring m_setAside;
  // The first row id of pages already fetched, by (own account, client id): rows only ever join
  // at the end, so a page once found starts at the same row, and a later fetch of it reads just
  // its own rows instead of skipping every row before it.
  std::map<std::pair<std::wstring, std::wstring>, std::map<int, int64_t>> m_pageStarts;
};

// The text form of rows for a chat-record upload: their texts, one a line.
std::wstring ChatUploadText(const std::vector<ZTChatRecordRow>& rows);

// The error text of an exception that is not the database's own.
std::wstring DatabaseUnknownError(const wchar_t* section);
// Opens a database file, renaming a damaged one aside first (its new name in setAside). Throws
// the database's exception when the file cannot be used.
void OpenDatabaseKeepingDamaged(sqlitekit::SqliteDatabase& db, const std::wstring& path,
                                const std::function<void()>& prepare, std::wstring& setAside);

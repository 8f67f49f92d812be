// The notifications the agent sent to customers that their programs have not confirmed yet:
// UserData\notify.db beside the program, table tbl_notify. The hub sends them again when the
// customer comes online and removes each on its receipt. Values are bound as statement
// parameters; every operation catches its errors (a damaged file is kept aside, as for the chat
// records).
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sqlitekit {
class SqliteDatabase;
}

class CZTNotifyDatabase {
 public:
  CZTNotifyDatabase();
  virtual ~CZTNotifyDatabase();
  CZTNotifyDatabase(const CZTNotifyDatabase&) = delete;
  CZTNotifyDatabase& operator=(const CZTNotifyDatabase&) = delete;

  // Creates UserData when it is missing, then opens notify.db and its table.
  bool Open(std::wstring& error);
  int CountNotifications(std::wstring& error);
  // Title, content and datetime of each row of the client, oldest datetime first.
  bool QueryNotifications(const std::wstring& clientId, std::vector<std::wstring>& texts, std::wstring& error);
  bool AddNotification(const std::wstring& clientId, const std::wstring& title, const std::wstring& content,
                       const std::wstring& datetime, std::wstring& error);
  bool RemoveNotification(const std::wstring& clientId, const std::wstring& datetime, std::wstring& error);
  const std::wstring& GetSetAsidePath() const { return m_setAside; }

 private:
  std::unique_ptr<sqlitekit::SqliteDatabase> m_db;
  std::wstring m_setAside;
};

// One service type of the agent's company.
struct ZTServiceChargeInfo {
  std::wstring id;
  std::wstring name;
  std::wstring type;
  std::wstring priceText;
  float price = 0;
  bool deductSuccess = false;
  int errorType = -1;
  std::wstring firstText;
  std::wstring remainServiceCharge;
  bool onlinePay = false;  // paid online by the customer, not from the company's balance
  std::wstring secondText;
  int count = 0;

  // Paid when it has a price or a count.
  bool IsPaid() const { return price > 0 || count > 0; }
};

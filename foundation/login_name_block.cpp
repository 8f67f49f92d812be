#include "foundation/login_name_block.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/CSharedMemory.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"

const wchar_t kLoginNameBlockName[] = L"vidod_support_login_name";

namespace {

std::mutex g_lock;
std::unique_ptr<CSharedMemory> g_block;

CSharedMemory& Block() {
  if (!g_block) g_block = std::make_unique<CSharedMemory>(CSharedMemory::kScopeAny, kLoginNameBlockName, kLoginNameBlockBytes);
  return *g_block;
}

}  // namespace

bool PublishLoginName(const std::wstring& login) {
  const std::u16string units = Utf16UnitsFromWide(login);
  if (units.size() > kMaxLoginNameUnits) {
    WriteLog(L"login name of " + std::to_wstring(units.size()) + L" characters does not fit the login-name block");
    return false;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  uint8_t* payload = Block().GetPayload();
  if (!payload) {
    WriteLog(L"login-name block is missing");
    return false;
  }
  std::memset(payload, 0, kLoginNameBlockBytes);
  for (size_t i = 0; i < units.size(); ++i) {
    payload[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
    payload[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
  return true;
}

std::wstring ReadLoginName() {
  std::lock_guard<std::mutex> guard(g_lock);
  const uint8_t* payload = Block().GetPayload();
  if (!payload) return std::wstring();
  std::u16string units;
  for (size_t i = 0; i + 1 < kLoginNameBlockBytes; i += 2) {
    char16_t unit = static_cast<char16_t>(payload[i] | (payload[i + 1] << 8));
    if (unit == 0) break;
    units += unit;
  }
  return WideFromUtf16Units(units);
}

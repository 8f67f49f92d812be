/*
 * Shares the login name with other processes through a fixed-size named memory block. Writing and
 * reading both go through one lazily opened block, and one lock covers its creation and every
 * access to the payload within this process.
 */
#include "foundation/login_name_block.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/CSharedMemory.h"
#include "foundation/CZTLog.h"
#include "foundation/string_helpers.h"
#include "platform/base/byte_order.h"
#include "platform/base/utf.h"

const wchar_t kLoginNameBlockName[] = L"vidod_support_login_name";

namespace {

std::mutex g_lock;
std::unique_ptr<CSharedMemory> g_block;

// Call with g_lock held, since the first call creates the block.
CSharedMemory& Block() {
  if (!g_block) g_block = std::make_unique<CSharedMemory>(CSharedMemory::kScopeAny, kLoginNameBlockName, kLoginNameBlockBytes);
  return *g_block;
}

}  // namespace

bool PublishLoginName(const std::wstring& login) {
  const std::string bytes = utf::Utf16LeFromWide(login, utf::Surrogates::kKeep);
  if (bytes.size() / 2 > kMaxLoginNameUnits) {
    WriteLog(L"login name of " + std::to_wstring(bytes.size() / 2) + L" characters does not fit the login-name block");
    return false;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  uint8_t* payload = Block().GetPayload();
  if (!payload) {
    WriteLog(L"login-name block is missing");
    return false;
  }
  // Clearing everything first removes the tail of a longer earlier name. With at most 31 units
  // copied, the last two bytes stay zero and end the text.
  std::memset(payload, 0, kLoginNameBlockBytes);
  std::memcpy(payload, bytes.data(), bytes.size());
  return true;
}

std::wstring ReadLoginName() {
  std::lock_guard<std::mutex> guard(g_lock);
  const uint8_t* payload = Block().GetPayload();
  if (!payload) return std::wstring();
  size_t units = 0;
  while (units < kLoginNameBlockBytes / 2 && byte_order::LoadLe16(payload + 2 * units) != 0) ++units;
  return utf::WideFromUtf16Le(payload, units * 2, utf::Surrogates::kKeep);
}

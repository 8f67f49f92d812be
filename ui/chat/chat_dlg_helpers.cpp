/*
 * Turns a smart-query answer into chat text with picture entries, converts date values to calendar
 * time, and starts and waits for an outside tool. ParseRichAnswer decodes the text and the picture
 * tags through the two local helpers and checks each name before it joins the picture folder's
 * path; it fetches nothing, but leaves each address at its picture's index for the caller.
 * StartTool and PostWhenProcessEnds form a pair: the process handle from the first passes to the
 * waiting thread of the second, which closes it and reaches the window by a posted message alone.
 */
#include "ui/chat/chat_dlg_helpers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

#include "foundation/CZTLog.h"
#include "foundation/encoding_helpers.h"
#include "foundation/json_text.h"
#include "foundation/string_helpers.h"
#include "session/CZTUnit.h"
#include "session/ZTServerClock.h"

namespace chat_dlg {

namespace {

std::wstring PictureAddress(const std::wstring& tag) {
  const size_t start = tag.find(L"http");
  const size_t end = tag.rfind(L"\" />");
  if (start == std::wstring::npos || end == std::wstring::npos || end <= start) return std::wstring();
  return tag.substr(start, end - start);
}

std::wstring Utf8Base64(const Json::Value& value) {
  return value.isString() ? Utf8ToWide(Base64DecodeString(value.asString())) : std::wstring();
}

}  // namespace

bool ParseRichAnswer(const std::string& json, const std::wstring& pictureFolder, ZTChatContent& answer) {
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  if (!ParseOutsideJson(builder, json.data(), json.data() + json.size(), &root, &errors) || !root.isObject()) {
    return false;
  }
  answer.text = Utf8Base64(root["text"]);
  const Json::Value& images = root["image"];
  for (Json::ArrayIndex i = 0; images.isArray() && i < images.size(); ++i) {
    const Json::Value& element = images[i];
    if (!element.isArray() || element.empty()) continue;
    const std::wstring address = PictureAddress(Utf8Base64(element[0u]));
    const size_t slash = address.rfind(L'/');
    // This test must come before slash + 1: npos + 1 wraps to 0 and would take the whole address
    // as the name.
    if (address.empty() || slash == std::wstring::npos) continue;
    const std::wstring name = address.substr(slash + 1);
    if (!IsPlainFileName(name)) {
      // The file is written into the agent's picture folder and must stay in it.
      WriteLog(L"answer picture left out: its name leaves the picture folder: " + name);
      continue;
    }
    ZTChatImage picture;
    picture.m_kind = ZTChatImage::kPictureFile;
    picture.m_fileName = name;
    picture.m_path = pictureFolder + name;
    picture.m_extra = address;
    picture.m_position = static_cast<int>(answer.text.size());
    answer.pictures.push_back(std::move(picture));
    answer.addresses.push_back(address);
  }
  return true;
}

double ServerNow() { return ZTServerClock::Now(GetTickCount()); }

SYSTEMTIME DateToSystemTime(double date) {
  SYSTEMTIME out{};
  // Dates between the years 1900 and 9999 only; anything else is no time a line can carry.
  if (!std::isfinite(date) || date < 1.0 || date > 2958465.0) {
    GetLocalTime(&out);
    return out;
  }
  long long days = static_cast<long long>(std::floor(date));
  long long seconds = std::llround((date - static_cast<double>(days)) * 86400.0);
  // Rounding can reach a full day: a fraction of 0.999999 gives 86399.91, rounded to 86400, which
  // becomes 00:00:00 of the next day rather than hour 24.
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // Days since 1899-12-30 to a civil date (days from 1970-01-01 is days - 25569).
  long long z = days - 25569 + 719468;
  // Years run from March here, so the leap day ends a year. For date 45292, z is 739191, era 5,
  // doe 8706, yoe 23, doy 306 and mp 10: day 1, month 1, and the January correction makes the year
  // 2024.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  out.wYear = static_cast<WORD>(year);
  out.wMonth = static_cast<WORD>(month);
  out.wDay = static_cast<WORD>(day);
  out.wHour = static_cast<WORD>(seconds / 3600);
  out.wMinute = static_cast<WORD>(seconds / 60 % 60);
  out.wSecond = static_cast<WORD>(seconds % 60);
  // The + 7 keeps the remainder from going negative for dates before 1970. Date 45292 gives 1, a
  // Monday.
  out.wDayOfWeek = static_cast<WORD>(((days - 25569) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return out;
}

bool IsPlainFileName(const std::wstring& name) { return CZTUnit::IsPlainFileName(name); }

DWORD WindowsMajorVersion() {
  static const DWORD major = [] {
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    return RtlGetVersion(&info) == 0 ? info.dwMajorVersion : 10u;
  }();
  return major;
}

bool StartTool(const std::wstring& commandLine, PROCESS_INFORMATION* process) {
  std::vector<wchar_t> buffer(1024, L'\0');
  // CreateProcessW may write into the command line, so it gets a buffer of its own; copying at
  // most 1,023 characters leaves the last zero as terminator.
  commandLine.copy(buffer.data(), std::min(commandLine.size(), buffer.size() - 1));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, process) != 0;
}

bool PostWhenProcessEnds(HANDLE process, HWND window, UINT message) {
  try {
    std::thread([process, window, message] {
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
      ::PostMessageW(window, message, 0, 0);
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace chat_dlg

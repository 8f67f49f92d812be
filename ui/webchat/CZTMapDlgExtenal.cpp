/*
 * Serves a page's script through one small table: GetIDsOfNames turns a name into an id, and
 * Invoke turns that id into text asked from the callback at that moment, so nothing is cached
 * here.
 */
#include "ui/webchat/CZTMapDlgExtenal.h"

namespace {
struct Entry {
  const wchar_t* name;
  DISPID id;
};
constexpr Entry kTable[] = {{L"CB_GetSupportName", CZTMapDlgExtenal::kGetSupportName},
                            {L"CB_GetCoordinate", CZTMapDlgExtenal::kGetCoordinate}};
}  // namespace

std::wstring CZTMapDlgExtenal::NameOf(DISPID id) {
  for (const Entry& entry : kTable) {
    if (entry.id == id) return entry.name;
  }
  return L"";
}

HRESULT CZTMapDlgExtenal::GetIDsOfNames(const std::vector<std::wstring>& names, DISPID* ids) {
  if (!ids) return E_POINTER;
  HRESULT result = S_OK;
  for (size_t i = 0; i < names.size(); ++i) {
    // The caller's ids array needs room for every name; one unknown name leaves the other ids
    // usable.
    ids[i] = DISPID_UNKNOWN;
    for (const Entry& entry : kTable) {
      if (names[i] == entry.name) ids[i] = entry.id;
    }
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT CZTMapDlgExtenal::Invoke(DISPID member, WORD, DISPPARAMS*, VARIANT* result) {
  // An unknown id or a missing callback leaves result untouched.
  if (!m_callback || (member != kGetSupportName && member != kGetCoordinate)) return S_OK;
  std::wstring names, coordinates;
  m_callback->GetSupportPositions(names, coordinates);
  if (result) {
    *result = VARIANT{};
    result->vt = VT_BSTR;
    result->bstrVal = member == kGetSupportName ? names : coordinates;
  }
  return S_OK;
}

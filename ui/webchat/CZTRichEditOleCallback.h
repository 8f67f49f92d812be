// What the chat rich edit offers the objects embedded in it: a storage of their own below one
// temporary root storage, no in-place activation, no menus, every object and all data accepted.
// It lives inside its control and is not reference counted.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <windows.h>

// A storage as the embedded objects see it: named streams and named sub-storages, in memory.
class CZTObjectStorage {
 public:
  CZTObjectStorage* CreateStorage(const std::wstring& name);  // replaces one of the same name
  CZTObjectStorage* OpenStorage(const std::wstring& name) const;
  void WriteStream(const std::wstring& name, std::string bytes) { m_streams[name] = std::move(bytes); }
  const std::string* ReadStream(const std::wstring& name) const;
  size_t StorageCount() const { return m_storages.size(); }

 private:
  std::map<std::wstring, std::unique_ptr<CZTObjectStorage>> m_storages;
  std::map<std::wstring, std::string> m_streams;
};

inline constexpr const wchar_t* IID_IUnknown = L"{00000000-0000-0000-C000-000000000046}";
inline constexpr const wchar_t* IID_IRichEditOleCallback = L"{00020D03-0000-0000-C000-000000000046}";

class CZTRichEditOleCallback {
 public:
  CZTRichEditOleCallback();
  CZTRichEditOleCallback(const CZTRichEditOleCallback&) = delete;
  CZTRichEditOleCallback& operator=(const CZTRichEditOleCallback&) = delete;

  HRESULT QueryInterface(const std::wstring& iid, void** object);
  ULONG AddRef() { return 1; }
  ULONG Release() { return 1; }
  // A new sub-storage "REOLEStorage<n>" of the root, n counting from 1.
  HRESULT GetNewStorage(CZTObjectStorage** storage);
  HRESULT GetInPlaceContext(void** frame, void** document, void* frameInfo);
  HRESULT ShowContainerUI(BOOL) { return S_OK; }
  HRESULT QueryInsertObject(const wchar_t*, CZTObjectStorage*, LONG) { return S_OK; }
  HRESULT DeleteObject(void*) { return E_NOTIMPL; }
  HRESULT QueryAcceptData(void*, UINT*, DWORD, BOOL, HGLOBAL) { return S_OK; }
  HRESULT ContextSensitiveHelp(BOOL) { return S_OK; }
  HRESULT GetClipboardData(void*, DWORD, void**) { return E_NOTIMPL; }
  HRESULT GetDragDropEffect(BOOL, DWORD, DWORD*) { return S_OK; }
  HRESULT GetContextMenu(WORD, void*, void*, void**) { return E_NOTIMPL; }

  const CZTObjectStorage* Root() const { return m_root.get(); }

 private:
  std::unique_ptr<CZTObjectStorage> m_root;
  int m_storages = 0;
};

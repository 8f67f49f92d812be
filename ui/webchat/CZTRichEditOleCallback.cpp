/*
 * Hands each embedded object its own in-memory storage below a root that the callback owns. The
 * storages belong to their parent's map, so the raw pointers given out last as long as the root
 * and must not be deleted by the caller.
 */
#include "ui/webchat/CZTRichEditOleCallback.h"

CZTObjectStorage* CZTObjectStorage::CreateStorage(const std::wstring& name) {
  auto& slot = m_storages[name];
  // Replacing a storage destroys the old one, and pointers to it become invalid.
  slot = std::make_unique<CZTObjectStorage>();
  return slot.get();
}

CZTObjectStorage* CZTObjectStorage::OpenStorage(const std::wstring& name) const {
  auto it = m_storages.find(name);
  return it == m_storages.end() ? nullptr : it->second.get();
}

const std::string* CZTObjectStorage::ReadStream(const std::wstring& name) const {
  auto it = m_streams.find(name);
  return it == m_streams.end() ? nullptr : &it->second;
}

CZTRichEditOleCallback::CZTRichEditOleCallback() : m_root(std::make_unique<CZTObjectStorage>()) {}

HRESULT CZTRichEditOleCallback::QueryInterface(const std::wstring& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IRichEditOleCallback) {
    *object = this;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CZTRichEditOleCallback::GetNewStorage(CZTObjectStorage** storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  if (!m_root) return E_NOINTERFACE;
  // Counting up before naming gives "REOLEStorage1" first and a new name each time, so no storage
  // already handed out is replaced.
  ++m_storages;
  *storage = m_root->CreateStorage(L"REOLEStorage" + std::to_wstring(m_storages));
  return *storage ? S_OK : E_FAIL;
}

HRESULT CZTRichEditOleCallback::GetInPlaceContext(void** frame, void** document, void*) {
  // The pictures are never activated in place.
  if (frame) *frame = nullptr;
  if (document) *document = nullptr;
  return S_OK;
}

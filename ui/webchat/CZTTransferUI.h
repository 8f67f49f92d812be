// One item of a transfer list: an icon, the name with its size, a progress bar, the transferred
// and total size, the speed and the time left, and the buttons for the transfer. The item only
// builds and updates its controls; the clicks on its buttons reach the window through the UI
// library, which reads the transfer id from the button's tag.
//
// A receiving item is first offered (accept or continue, receive as, refuse), then receiving
// (cancel only); a sending item only has cancel. A control that the layout lacks is left out.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "UIlib.h"

class CZTTransferUI : public DuiLib::IDialogBuilderCallback {
 public:
  static constexpr int kProgressRange = 1024;
  // Name and extra text longer than this together are shortened.
  static constexpr size_t kMaxShownChars = 28;

  CZTTransferUI() = default;
  ~CZTTransferUI() override = default;
  CZTTransferUI(const CZTTransferUI&) = delete;
  CZTTransferUI& operator=(const CZTTransferUI&) = delete;

  // "IconImage" (any case) gives the icon control; null for the library's own classes.
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  bool CreateSendItem(DuiLib::CPaintManagerUI* manager, int id, const std::wstring& sourcePath,
                      const std::wstring& name, uint64_t totalSize, bool isFile);
  bool CreateReceiveItem(DuiLib::CPaintManagerUI* manager, int id, const std::wstring& name, uint64_t totalSize,
                         uint64_t startPosition, bool isFile, bool resumable);
  // The offer was accepted: only cancel stays.
  void SetReceiving(const std::wstring& name);
  // Size and progress without speed.
  void ShowProgress(const std::wstring& name, uint64_t totalSize, uint64_t position);
  void ShowSpeedProgress(const std::wstring& name, DWORD startTick, uint64_t totalSize, uint64_t startPosition,
                         uint64_t position);
  // The same at a given tick (for the tests).
  void ShowSpeedProgressAt(DWORD now, const std::wstring& name, DWORD startTick, uint64_t totalSize,
                           uint64_t startPosition, uint64_t position);

  static std::wstring FormatSize(uint64_t bytes);
  static std::wstring ShortenName(const std::wstring& name, const std::wstring& extra);
  // "%.2fKB/s" of bytes per millisecond, "%02d:%02d:%02d" of the seconds left.
  static std::wstring SpeedText(double bytesPerMs);
  static std::wstring LeftTimeText(int64_t seconds);

  DuiLib::CControlUI* GetRoot() const { return m_root; }
  const std::wstring& GetName() const { return m_name; }
  bool IsFile() const { return m_isFile; }

 private:
  bool Build(DuiLib::CPaintManagerUI* manager, const wchar_t* layout, int id);
  DuiLib::CControlUI* Find(const wchar_t* name) const;
  void SetButton(const wchar_t* name, const wchar_t* key, const wchar_t* fallback, int id, bool shown);
  void Show(const wchar_t* name, bool shown);
  void SetIcon(const wchar_t* caption, const std::wstring& folderIconSource);
  void SetBar(uint64_t totalSize, uint64_t position);
  void SetNameLabel(const std::wstring& name, const std::wstring& extra);
  std::wstring Text(const wchar_t* key, const wchar_t* fallback) const;

  DuiLib::CPaintManagerUI* m_manager = nullptr;
  DuiLib::CControlUI* m_root = nullptr;  // the list owns it once added
  std::wstring m_name;
  bool m_isFile = true;
};

// Builds control trees from XML layouts: a skin file by name (from the archive or the folder)
// or XML text (starting with "<"). The parsed markup is kept, so one builder builds a row
// template many times. Classes it does not know go to the callback; what nobody builds is left
// out of the tree with a log line, as is a layout that does not parse (the result is null).
#pragma once

#include <memory>

#include "dui/UIManager.h"

namespace DuiLib {

class CDialogBuilder {
 public:
  CDialogBuilder();
  ~CDialogBuilder();
  CDialogBuilder(const CDialogBuilder&) = delete;
  CDialogBuilder& operator=(const CDialogBuilder&) = delete;

  CControlUI* Create(STRINGorID xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  // Builds again from the markup parsed by the last Create.
  CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                     CControlUI* pParent = nullptr);
  bool HasMarkup() const;
  // Why the last Create gave nothing (empty when it built a tree).
  const std::wstring& GetLastError() const { return m_lastError; }

  // The control of a standard class name ("Button", "VerticalLayout" ...), or null.
  static CControlUI* CreateStandardControl(const std::wstring& className);

 private:
  struct Markup;
  std::unique_ptr<Markup> m_markup;
  std::wstring m_source;
  std::wstring m_lastError;
};

}  // namespace DuiLib

/*
 * Turns layout markup into a tree of controls. The first Create loads or takes the text, parses it
 * and keeps the document; the second builds from that document and can be called again without
 * parsing. A Window root first hands its attributes, fonts and default lists to the manager, so
 * they are known before TreeBuilder creates the controls. TreeBuilder goes down the elements
 * recursively, and an Include starts a nested builder that adds to the same parent. A class nobody
 * can build is logged and left out, and the rest continues.
 */
#include "dui/UIDlgBuilder.h"

#include <pugixml.hpp>

#include <cwctype>
#include <functional>
#include <map>

#include "dui/UIEdit.h"
#include "dui/UIList.h"
#include "dui/UIMisc.h"
#include "dui/UIResource.h"

namespace DuiLib {
namespace {

// Passing -1 makes the size include the closing zero, so "abc" reports 4 and the string is cut
// back to 3. Null, empty or unconvertible input gives an empty string.
std::wstring Wide(const char* utf8) {
  if (!utf8 || !*utf8) return L"";
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (size <= 0) return L"";
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), size);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

std::string Utf8(const std::wstring& text) {
  // The length is given explicitly, so no closing zero is counted and nothing needs cutting
  // afterwards, unlike in Wide.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

using Factory = std::function<CControlUI*()>;

// Counts nested includes across builders: each include makes its own CDialogBuilder, so a member
// could not see the depth. Each thread has its own count.
thread_local int t_includeDepth = 0;

// The table is built once, on first use. Its keys are in lower case, which is why
// CreateStandardControl lowers the name before looking it up; a new key with a capital would not
// be found. Each call of a factory gives a new object that the caller must place or delete.
const std::map<std::wstring, Factory>& StandardClasses() {
  static const std::map<std::wstring, Factory> kClasses = {
      {L"control", [] { return new CControlUI; }},
      {L"container", [] { return new CContainerUI; }},
      {L"verticallayout", [] { return new CVerticalLayoutUI; }},
      {L"horizontallayout", [] { return new CHorizontalLayoutUI; }},
      {L"tablayout", [] { return new CTabLayoutUI; }},
      {L"label", [] { return new CLabelUI; }},
      {L"text", [] { return new CTextUI; }},
      {L"button", [] { return new CButtonUI; }},
      {L"fadebutton", [] { return new CFadeButtonUI; }},
      {L"option", [] { return new COptionUI; }},
      {L"checkbox", [] { return new CCheckBoxUI; }},
      {L"edit", [] { return new CEditUI; }},
      {L"richedit", [] { return new CRichEditUI; }},
      {L"combo", [] { return new CComboUI; }},
      {L"progress", [] { return new CProgressUI; }},
      {L"slider", [] { return new CSliderUI; }},
      {L"scrollbar", [] { return new CScrollBarUI; }},
      {L"list", [] { return new CListUI; }},
      {L"listheader", [] { return new CListHeaderUI; }},
      {L"listheaderitem", [] { return new CListHeaderItemUI; }},
      {L"listelement", [] { return new CListElementUI; }},
      {L"listlabelelement", [] { return new CListLabelElementUI; }},
      {L"listtextelement", [] { return new CListTextElementUI; }},
      {L"listcontainerelement", [] { return new CListContainerElementUI; }},
      {L"webbrowser", [] { return new CWebBrowserUI; }},
      {L"nativewindow", [] { return new CNativeWindowUI; }},
  };
  return kClasses;
}

int LineOf(const std::string& text, ptrdiff_t offset) {
  int line = 1;
  for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i) {
    if (text[static_cast<size_t>(i)] == '\n') ++line;
  }
  return line;
}

}  // namespace

// The document stays with the builder after a build, so the same layout can be built several
// times.
struct CDialogBuilder::Markup {
  pugi::xml_document document;
  std::string text;  // the UTF-8 text it was parsed from, for line numbers
};

namespace {

// Builds one element and its children; null when nobody builds its class.
class TreeBuilder {
 public:
  // The text is held by reference, so it must outlive this object; Create passes the text of
  // m_markup, which stays in place during the build.
  TreeBuilder(const std::wstring& source, const std::string& text, IDialogBuilderCallback* callback,
              CPaintManagerUI* manager)
      : m_source(source), m_text(text), m_callback(callback), m_manager(manager) {}

  CControlUI* Build(const pugi::xml_node& node, CControlUI* parent) {
    std::wstring className = Wide(node.name());
    if (EqualNoCase(className, L"Include")) return Include(node, parent);
    // Standard classes come first, so the callback is asked only for names that the table lacks
    // and cannot replace a built-in one.
    CControlUI* control = CDialogBuilder::CreateStandardControl(className);
    if (!control && m_callback) control = m_callback->CreateControl(className.c_str());
    if (!control) {
      LogError(L"layout " + m_source + L": no control of class \"" + className + L"\" (line " +
               std::to_wstring(LineOf(m_text, node.offset_debug())) + L"); it is left out");
      return nullptr;
    }
    // The control joins its parent before it gets attributes and children. Without a container to
    // add it to, it gets the manager directly, with no parent and without Init.
    auto* container = parent ? static_cast<IContainerUI*>(parent->GetInterface(L"IContainer")) : nullptr;
    if (container) {
      container->Add(control);
    } else if (m_manager) {
      control->SetManager(m_manager, nullptr, false);
    }
    // Defaults go in before the element's own attributes, so a value written on the element wins:
    // a default width of 80 followed by width="100" ends as 100.
    if (m_manager) {
      if (LPCTSTR defaults = m_manager->GetDefaultAttributeList(className.c_str())) control->SetAttributeList(defaults);
    }
    for (const pugi::xml_attribute& attr : node.attributes()) {
      control->SetAttribute(Wide(attr.name()).c_str(), Wide(attr.value()).c_str());
    }
    BuildChildren(node, control);
    return control;
  }

  void BuildChildren(const pugi::xml_node& node, CControlUI* control) {
    bool isContainer = control->GetInterface(L"IContainer") != nullptr;
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      // An Include is let through even here, since it is no control itself; other elements under a
      // control that is no container are logged and skipped with everything below them.
      if (!isContainer && !EqualNoCase(Wide(child.name()), L"Include")) {
        LogError(L"layout " + m_source + L": \"" + Wide(node.name()) + L"\" holds no controls; \"" +
                 Wide(child.name()) + L"\" is left out");
        continue;
      }
      Build(child, control);
    }
  }

 private:
  CControlUI* Include(const pugi::xml_node& node, CControlUI* parent) {
    constexpr int kMaxIncludeDepth = 8;  // a layout that includes itself ends here
    std::wstring file = Wide(node.attribute("source").value());
    if (file.empty() || t_includeDepth >= kMaxIncludeDepth) {
      LogError(L"layout " + m_source + L": include of \"" + file + L"\" refused");
      return nullptr;
    }
    // The file is built count times, once when the attribute is absent and at most 100 times. Zero
    // or less builds nothing and returns null; otherwise the control of the last round is
    // returned, while the earlier ones are reachable through the parent.
    int count = node.attribute("count").as_int(1);
    CControlUI* last = nullptr;
    for (int i = 0; i < std::min(count, 100); ++i) {
      CDialogBuilder builder;
      // Raised only around the nested build, so the count measures depth and not how many includes
      // stand side by side.
      ++t_includeDepth;
      last = builder.Create(file.c_str(), nullptr, m_callback, m_manager, parent);
      --t_includeDepth;
    }
    return last;
  }

  std::wstring m_source;
  const std::string& m_text;
  IDialogBuilderCallback* m_callback;
  CPaintManagerUI* m_manager;
};

// Must run before the controls are built, because Build asks the manager for the default list of
// each class. Without a manager there is nobody to receive the settings and the element is passed
// over.
void ApplyWindow(const pugi::xml_node& window, CPaintManagerUI* manager) {
  if (!manager) return;
  for (const pugi::xml_attribute& attr : window.attributes()) {
    manager->SetWindowAttribute(Wide(attr.name()).c_str(), Wide(attr.value()).c_str());
  }
  for (const pugi::xml_node& child : window.children()) {
    std::wstring name = Wide(child.name());
    if (EqualNoCase(name, L"Font")) {
      TFontInfo font;
      font.id = child.attribute("id").as_int(-1);
      font.name = Wide(child.attribute("name").value());
      font.size = child.attribute("size").as_int(12);
      font.bold = child.attribute("bold").as_bool();
      font.underline = child.attribute("underline").as_bool();
      font.italic = child.attribute("italic").as_bool();
      font.isDefault = child.attribute("default").as_bool();
      manager->AddFont(font);
    } else if (EqualNoCase(name, L"Default")) {
      std::wstring cls = Wide(child.attribute("name").value());
      if (!cls.empty()) manager->AddDefaultAttributeList(cls.c_str(), Wide(child.attribute("value").value()).c_str());
    }
  }
}

// These children of a Window are settings, not controls. Without this test Build would look for a
// control class of that name and log an error.
bool IsWindowMeta(const std::wstring& name) {
  return EqualNoCase(name, L"Font") || EqualNoCase(name, L"Default") || EqualNoCase(name, L"Image") ||
         EqualNoCase(name, L"Style");
}

}  // namespace

CDialogBuilder::CDialogBuilder() = default;
CDialogBuilder::~CDialogBuilder() = default;

bool CDialogBuilder::HasMarkup() const { return m_markup != nullptr; }

// Returns null for an unknown name and logs nothing, so the caller can try its callback first.
CControlUI* CDialogBuilder::CreateStandardControl(const std::wstring& className) {
  const auto& classes = StandardClasses();
  auto it = classes.find(Lower(className));
  return it == classes.end() ? nullptr : it->second();
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR, IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
  // Drops the earlier layout at once, so after a failed load or parse HasMarkup says false and no
  // old tree can be built by mistake.
  m_markup.reset();
  m_lastError.clear();
  // The argument may carry a small number in place of a pointer, as Windows resource identifiers
  // do. Values up to 0xFFFF are therefore not read as text and leave the name empty.
  std::wstring spec = xml.m_lpstr && reinterpret_cast<ULONG_PTR>(xml.m_lpstr) > 0xFFFF ? xml.m_lpstr : L"";
  auto markup = std::make_unique<Markup>();
  // Text that begins with "<" is the markup itself; anything else names a resource to load. A
  // blank before the "<" would make it a name.
  if (!spec.empty() && spec[0] == L'<') {
    m_source = L"(text)";
    markup->text = Utf8(spec);
  } else {
    m_source = spec;
    std::optional<std::string> bytes = CResourceStore::Instance().Load(spec);
    if (!bytes) {
      m_lastError = L"layout " + spec + L" not found";
      return nullptr;
    }
    markup->text = *bytes;
  }
  pugi::xml_parse_result parsed =
      markup->document.load_buffer(markup->text.data(), markup->text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    m_lastError = L"layout " + m_source + L" does not parse: " + Wide(parsed.description()) + L" (line " +
                  std::to_wstring(LineOf(markup->text, parsed.offset)) + L")";
    LogError(m_lastError);
    return nullptr;
  }
  // Stored only after a successful parse, so a markup that is present can be built from.
  m_markup = std::move(markup);
  return Create(pCallback, pManager, pParent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager, CControlUI* pParent) {
  m_lastError.clear();
  if (!m_markup) {
    m_lastError = L"no layout to build from";
    return nullptr;
  }
  pugi::xml_node root = m_markup->document.document_element();
  if (!root) {
    m_lastError = L"layout " + m_source + L" is empty";
    LogError(m_lastError);
    return nullptr;
  }
  TreeBuilder builder(m_source, m_markup->text, pCallback, pManager);
  if (EqualNoCase(Wide(root.name()), L"Window")) {
    ApplyWindow(root, pManager);
    // The first control that can be built becomes the result and later siblings are not looked at.
    // Settings were already taken by ApplyWindow.
    for (const pugi::xml_node& child : root.children()) {
      if (child.type() != pugi::node_element || IsWindowMeta(Wide(child.name()))) continue;
      CControlUI* control = builder.Build(child, pParent);
      if (control) return control;
      // A root nobody builds: try the next element, as a window without it is still a window.
    }
    m_lastError = L"layout " + m_source + L" has no control";
    LogError(m_lastError);
    return nullptr;
  }
  CControlUI* control = builder.Build(root, pParent);
  if (!control) m_lastError = L"layout " + m_source + L": its root is no control";
  return control;
}

}  // namespace DuiLib

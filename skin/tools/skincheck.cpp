// skincheck <layout folder> <source root>
//
// Checks the skin against the windows: every layout parses and builds (classes the library does
// not know are taken for the windows' own controls), and every control name a window looks up
// with FindControl(L"...") in a class's sources (x.h and x.cpp together) is in one of the layouts
// they name (L"x.xml"). A control that a window looks up but that its layouts may leave out
// (the feature is then inert) is named in a comment "skin-optional: name name".
//
// The layout folder holds the images too (the build packs both into one folder): an image a
// layout names must be there and be no placeholder (a picture of a single colour), and a text a
// layout gives a control must fit the control's box in its font (one line, unless the control
// wraps or ends in an ellipsis; a wrapping text must fit the box's height).
// Prints one line per fault and exits with 1 when there is any.
#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "UIlib.h"
#include "dui_draw/CairoRenderer.h"

#include <pango/pangocairo.h>

namespace {

using namespace DuiLib;

// A window's own control classes build as plain containers, so the layout still checks.
class AnyClass : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    std::wstring name(pstrClass ? pstrClass : L"");
    if (StartsWithNoCase(name, L"ZTControl_")) return nullptr;  // built by the extension library
    return new CContainerUI;
  }
};

std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::function<bool(const std::string&)>& keep,
                                   bool recurse) {
  std::vector<std::string> out;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "build" || name[0] == '.') continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!recurse) continue;
      auto inner = ListFiles(path, keep, recurse);
      out.insert(out.end(), inner.begin(), inner.end());
    } else if (keep(name)) {
      out.push_back(path);
    }
  }
  closedir(dir);
  return out;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CollectNames(CControlUI* control, std::set<std::wstring>& names) {
  if (!control) return;
  if (!control->GetName().empty()) names.insert(control->GetName());
  if (auto* list = static_cast<CListUI*>(control->GetInterface(L"List"))) {
    CollectNames(list->GetHeader(), names);
    CollectNames(list->GetList(), names);
    return;
  }
  auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
  if (!container) return;
  for (int i = 0; i < container->GetCount(); ++i) CollectNames(container->GetItemAt(i), names);
}

// A picture whose every pixel is one colour (or that cannot be read) holds nothing to see.
bool IsPlaceholder(const std::string& bytes, bool* unreadable) {
  cairo_surface_t* image = dui_draw::DecodeImage(bytes);
  *unreadable = image == nullptr;
  if (!image) return false;
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  bool single = true;
  uint32_t first = 0;
  for (int y = 0; y < h && single; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, data + y * stride + x * 4, 4);
      if (x == 0 && y == 0) first = p;
      if (p != first) {
        single = false;
        break;
      }
    }
  }
  cairo_surface_destroy(image);
  return single && w * h > 1;
}

// The size of a text in a font of the layout, measured as the drawing backend draws it.
class TextMeasure {
 public:
  TextMeasure() {
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    m_cr = cairo_create(m_surface);
  }
  ~TextMeasure() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
  }
  // width < 0: one line; else wrapped at width.
  SIZE Measure(const std::wstring& text, const TFontInfo* font, int width) {
    PangoLayout* layout = pango_cairo_create_layout(m_cr);
    std::string family = font ? Narrow(font->name) : std::string();
    family += (family.empty() ? "" : ",") + std::string("WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif");
    PangoFontDescription* description = pango_font_description_from_string(family.c_str());
    pango_font_description_set_absolute_size(description, (font ? std::max(1, font->size) : 12) * PANGO_SCALE);
    if (font && font->bold) pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    std::string utf8 = Narrow(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    if (width >= 0) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return SIZE{logical.width, logical.height};
  }

 private:
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
};

// Texts of the layout that do not fit their controls' boxes, after the window's layout pass.
void CheckTexts(CControlUI* control, CPaintManagerUI& manager, TextMeasure& measure, const std::string& file,
                int& faults) {
  if (!control || !control->IsVisible()) return;
  auto* label = static_cast<CLabelUI*>(control->GetInterface(L"Label"));
  const std::wstring text = control->GetText();
  if (label && !text.empty() && text.find(L'<') == std::wstring::npos && !control->IsFloat()) {
    RECT rc = control->GetPos();
    RECT pad = label->GetTextPadding();
    const int width = rc.right - rc.left - pad.left - pad.right;
    const int height = rc.bottom - rc.top - pad.top - pad.bottom;
    const UINT style = label->GetTextStyle();
    const TFontInfo* font = manager.GetFont(label->GetFont());
    if (!font) font = manager.GetFont(-1);
    std::string what;
    if (rc.right > rc.left && rc.bottom > rc.top) {
      if (!(style & DT_SINGLELINE)) {
        SIZE size = measure.Measure(text, font, std::max(1, width));
        if (size.cy > height) what = "needs " + std::to_string(size.cy) + " pixels of height, has " + std::to_string(height);
      } else if (!(style & DT_END_ELLIPSIS)) {
        SIZE size = measure.Measure(text, font, -1);
        if (size.cx > width) what = "needs " + std::to_string(size.cx) + " pixels of width, has " + std::to_string(width);
      }
    }
    if (!what.empty()) {
      std::printf("%s: the text \"%s\" of %s does not fit its box: %s\n", file.c_str(), Narrow(text).c_str(),
                  control->GetName().empty() ? Narrow(control->GetClass()).c_str() : Narrow(control->GetName()).c_str(),
                  what.c_str());
      ++faults;
    }
  }
  auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
  if (!container || control->GetInterface(L"List") || control->GetInterface(L"Combo")) return;
  for (int i = 0; i < container->GetCount(); ++i) CheckTexts(container->GetItemAt(i), manager, measure, file, faults);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skincheck <layout folder> <source root>\n");
    return 2;
  }
  std::string layoutFolder = argv[1], sourceRoot = argv[2];
  // The layouts are read by the library through Windows paths: drive C: is the system's root.
  unsetenv("AGENTDESK_DRIVE_ROOT");
  if (layoutFolder.empty() || layoutFolder[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) layoutFolder = std::string(cwd) + "/" + layoutFolder;
  }
  std::wstring windowsFolder = L"C:" + Wide(layoutFolder);
  for (auto& c : windowsFolder) c = c == L'/' ? L'\\' : c;
  CPaintManagerUI::SetResourcePath(windowsFolder.c_str());
  int faults = 0;
  std::string current;
  SetLogSink([&](const std::wstring& line) {
    std::printf("%s: %s\n", current.c_str(), Narrow(line).c_str());
    ++faults;
  });

  // Layouts, with the control names each holds (by lower-case file name).
  std::map<std::string, std::set<std::wstring>> layouts;
  AnyClass anyClass;
  TextMeasure measure;
  auto xmlFiles = ListFiles(layoutFolder, [](const std::string& n) { return EndsWith(n, ".xml"); }, false);
  for (const std::string& path : xmlFiles) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    current = name;
    CPaintManagerUI manager;
    CDialogBuilder builder;
    std::wstring text = Wide(Read(path));
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    size_t start = text.find(L'<');
    CControlUI* root = start == std::wstring::npos ? nullptr
                                                   : builder.Create(text.substr(start).c_str(), nullptr, &anyClass, &manager);
    if (!root) {
      if (builder.GetLastError().empty()) std::printf("%s: builds no control\n", name.c_str()), ++faults;
      continue;
    }
    std::set<std::wstring> names;
    CollectNames(root, names);
    // A window's layout at its first size; item layouts (no size) are laid out at their own.
    SIZE size = manager.GetInitSize();
    if (size.cx > 0 && size.cy > 0) {
      root->SetPos(RECT{0, 0, size.cx, size.cy}, false);
      CheckTexts(root, manager, measure, name, faults);
    }
    delete root;
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    layouts[name] = names;
  }

  // The images the layouts name: there, readable, and no placeholders.
  std::regex imageName("([A-Za-z0-9_\\-]+\\.(?:png|gif|bmp|jpg|jpeg))", std::regex::icase);
  std::set<std::string> images;
  for (const std::string& path : xmlFiles) {
    const std::string text = Read(path);
    for (std::sregex_iterator it(text.begin(), text.end(), imageName), end; it != end; ++it) images.insert((*it)[1]);
  }
  for (const std::string& image : images) {
    const std::string path = layoutFolder + "/" + image;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      std::printf("%s: named by a layout, is not in the skin\n", image.c_str());
      ++faults;
      continue;
    }
    bool unreadable = false;
    if (IsPlaceholder(Read(path), &unreadable)) {
      std::printf("%s: a placeholder (a picture of one colour)\n", image.c_str());
      ++faults;
    } else if (unreadable) {
      std::printf("%s: not a picture the skin can draw\n", image.c_str());
      ++faults;
    }
  }

  // Windows' look-ups against the layouts their sources name.
  std::regex skinLiteral("L\"([A-Za-z0-9_\\-]+\\.xml)\"");
  std::regex lookup("FindControl\\w*(?:<[^>()]*>)?\\(\\s*L\"([^\"]+)\"");
  auto sources = ListFiles(
      sourceRoot, [](const std::string& n) { return EndsWith(n, ".cpp") || EndsWith(n, ".h"); }, true);
  // A class's header and source are read as one.
  std::map<std::string, std::string> units;
  for (const std::string& path : sources) {
    if (path.find("/tests/") != std::string::npos || path.find("/platform/") != std::string::npos ||
        path.find("/skin/") != std::string::npos) {
      continue;
    }
    std::string stem = path.substr(0, path.find_last_of('.'));
    units[stem] += Read(path) + "\n";
  }
  std::regex optional("skin-optional:([^\n]*)");
  for (const auto& [stem, code] : units) {
    const std::string path = stem;
    std::set<std::wstring> optionalNames;
    for (std::sregex_iterator it(code.begin(), code.end(), optional), end; it != end; ++it) {
      std::istringstream names((*it)[1].str());
      std::string name;
      while (names >> name) optionalNames.insert(Wide(name));
    }
    std::vector<std::string> skins, named;
    for (std::sregex_iterator it(code.begin(), code.end(), skinLiteral), end; it != end; ++it) {
      std::string file = (*it)[1];
      for (auto& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      named.push_back(file);
      if (layouts.count(file)) skins.push_back(file);
    }
    // Code that names no layout (a base class, a helper) looks up what its callers' layouts hold.
    if (named.empty()) continue;
    if (skins.empty()) {
      std::printf("%s: names %s, which is not in the skin\n", path.substr(sourceRoot.size() + 1).c_str(),
                  named.front().c_str());
      ++faults;
      continue;
    }
    std::set<std::string> reported;
    for (std::sregex_iterator it(code.begin(), code.end(), lookup), end; it != end; ++it) {
      std::wstring wanted = Wide((*it)[1]);
      bool found = optionalNames.count(wanted) > 0;
      for (const std::string& skin : skins) found = found || layouts[skin].count(wanted) > 0;
      if (found) continue;
      std::string line = path.substr(sourceRoot.size() + 1) + ": control \"" + std::string((*it)[1]) +
                         "\" is in none of its layouts";
      if (reported.insert(line).second) {
        std::printf("%s\n", line.c_str());
        ++faults;
      }
    }
  }
  std::printf("skincheck: %zu layouts, %d fault(s)\n", layouts.size(), faults);
  return faults == 0 ? 0 : 1;
}

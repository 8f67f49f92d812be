// The publication of children that sit in a window of another process (see
// standin/foreign_windows.h). One file per child under <runtime>/surfaces/<parent>/<child>,
// replaced whole (written aside, then renamed) so a reader never sees half a record:
//   magic "W32S" u32 | left i32 | top i32 | right i32 | bottom i32 | visible u32 |
//   width u32 | height u32 | width x height pixels u32 (little-endian)
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core.h"
#include "platform/win32/standin/foreign_windows.h"
#include "window_internal.h"

namespace win32::foreign {
namespace {

constexpr uint32_t kMagic = 0x53323357;  // "W32S"
constexpr size_t kHeaderBytes = 32;
constexpr uint32_t kMaxSide = 8192;

std::string Hex(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return text;
}

std::string Folder(HWND parent) { return RuntimeFolder() + "/surfaces/" + Hex(parent); }

void Put(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
uint32_t Get(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

// The parent of a local window when that parent belongs to another process, else null.
HWND ForeignParent(HWND window) {
  if (!window || !window::IsLocalHandle(window) || !IsWindow(window)) return nullptr;
  if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) return nullptr;
  HWND parent = GetParent(window);
  return parent && !window::IsLocalHandle(parent) ? parent : nullptr;
}

}  // namespace

bool DecodeChild(const std::string& bytes, ChildPicture* child) {
  if (bytes.size() < kHeaderBytes || Get(bytes, 0) != kMagic) return false;
  child->rect = RECT{static_cast<LONG>(static_cast<int32_t>(Get(bytes, 4))), static_cast<LONG>(static_cast<int32_t>(Get(bytes, 8))),
                     static_cast<LONG>(static_cast<int32_t>(Get(bytes, 12))), static_cast<LONG>(static_cast<int32_t>(Get(bytes, 16)))};
  child->visible = Get(bytes, 20) != 0;
  uint32_t width = Get(bytes, 24), height = Get(bytes, 28);
  if (width > kMaxSide || height > kMaxSide) return false;
  if (bytes.size() - kHeaderBytes != static_cast<size_t>(width) * height * 4) return false;
  child->width = static_cast<int>(width);
  child->height = static_cast<int>(height);
  child->pixels.resize(static_cast<size_t>(width) * height);
  if (!child->pixels.empty()) std::memcpy(child->pixels.data(), bytes.data() + kHeaderBytes, child->pixels.size() * 4);
  return true;
}

std::vector<ChildPicture> ReadChildren(HWND parent) {
  std::vector<ChildPicture> children;
  const std::string folder = Folder(parent);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return children;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.' && std::strchr(entry->d_name, '~') == nullptr) names.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    ChildPicture child;
    child.window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(name.c_str(), nullptr, 16)));
    const std::string path = folder + "/" + name;
    // A child whose process ended leaves its record behind: the first reader that sees it removes it.
    if (!IsWindow(child.window)) {
      unlink(path.c_str());
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!DecodeChild(bytes.str(), &child)) {
      window::LogWindowError("surfaces: dropped a bad record " + path);
      continue;
    }
    children.push_back(std::move(child));
  }
  return children;
}

// Called by the owning process after the child moved, showed, hid or was drawn on.
void PublishChild(HWND window) {
  // Its own GetDC and ReleaseDC below would publish again.
  static thread_local bool publishing = false;
  if (publishing) return;
  HWND parent = ForeignParent(window);
  if (!parent) return;
  publishing = true;
  struct Done {
    ~Done() { publishing = false; }
  } done;
  RECT rect{0, 0, 0, 0};
  GetWindowRect(window, &rect);
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (HDC dc = GetDC(window)) {
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    BITMAPINFO* bmi = reinterpret_cast<BITMAPINFO*>(&info);
    HBITMAP surface = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    if (surface && GetDIBits(dc, surface, 0, 0, nullptr, bmi, DIB_RGB_COLORS) && info.header.biWidth > 0) {
      width = info.header.biWidth;
      height = info.header.biHeight < 0 ? -info.header.biHeight : info.header.biHeight;
      info.header.biHeight = -height;
      info.header.biBitCount = 32;
      info.header.biCompression = BI_RGB;
      pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
      if (GetDIBits(dc, surface, 0, static_cast<UINT>(height), pixels.data(), bmi, DIB_RGB_COLORS) <= 0) {
        width = height = 0;
        pixels.clear();
      }
    }
    ReleaseDC(window, dc);
  }
  std::string bytes;
  Put(bytes, kMagic);
  Put(bytes, static_cast<uint32_t>(rect.left));
  Put(bytes, static_cast<uint32_t>(rect.top));
  Put(bytes, static_cast<uint32_t>(rect.right));
  Put(bytes, static_cast<uint32_t>(rect.bottom));
  Put(bytes, (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) ? 1u : 0u);
  Put(bytes, static_cast<uint32_t>(width));
  Put(bytes, static_cast<uint32_t>(height));
  bytes.append(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 4);
  const std::string folder = Folder(parent);
  if (!MakeFoldersBelow(RuntimeFolder(), folder)) return;
  const std::string path = folder + "/" + Hex(window);
  const std::string aside = path + "~" + std::to_string(getpid());
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      unlink(aside.c_str());
      return;
    }
  }
  if (rename(aside.c_str(), path.c_str()) != 0) unlink(aside.c_str());
}

void ForgetChild(HWND window, HWND parent) {
  if (!parent || window::IsLocalHandle(parent)) return;
  unlink((Folder(parent) + "/" + Hex(window)).c_str());
}

}  // namespace win32::foreign

// The skin's files: layouts and images come from the skin archive ("skin.zip" in the resource
// folder) when one is set, else, and for anything the archive lacks, from loose files in the
// resource folder; a reference with a drive or a leading backslash is a file of its own. Image
// files are read for their size only (PNG, JPEG, GIF, BMP).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "windows.h"

namespace DuiLib {

struct TImageInfo {
  int width = 0;
  int height = 0;
  int frames = 1;  // GIF frames
};

// An image reference: "x.png" alone or "file='x.png' source='..' dest='..' corner='..'".
struct TImageReference {
  std::wstring file;
  std::wstring source, dest, corner, mask, fade, hole, xtiled, ytiled, res, restype;
  bool parsed = false;  // false when the text could not be read as a reference
};
TImageReference ParseImageReference(const std::wstring& text);

// The size of an image file's picture; none when the bytes are no picture this reads.
std::optional<TImageInfo> ReadImageInfo(const std::string& bytes);

class CResourceStore {
 public:
  static CResourceStore& Instance();

  // The folder (a Windows path, trailing backslash added) and the archive in it ("" for none).
  void SetResourcePath(const std::wstring& folder);
  std::wstring GetResourcePath();
  void SetResourceZip(const std::wstring& zipName);
  std::wstring GetResourceZip();

  // The bytes of a skin file by its name in the skin ("menu.xml", "img\\a.png"); none (and a
  // log line naming it) when neither the archive nor the folder has it.
  std::optional<std::string> Load(const std::wstring& name, bool logMissing = true);
  // The image's size, cached by name; none when it is missing or unreadable (logged once).
  std::optional<TImageInfo> GetImage(const std::wstring& name);
  // Forgets the archive and the images read (after the archive file changed).
  void Reset();

 private:
  std::optional<std::string> FromArchive(const std::wstring& name);
  std::optional<std::string> FromFile(const std::wstring& path);

  std::recursive_mutex m_lock;
  std::wstring m_folder;
  std::wstring m_zip;
  void* m_archive = nullptr;  // zip_t*
  bool m_archiveFailed = false;
  std::map<std::wstring, std::optional<TImageInfo>> m_images;
};

}  // namespace DuiLib

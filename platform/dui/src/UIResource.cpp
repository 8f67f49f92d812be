/*
 * Finds the bytes of skin files and reads picture sizes out of them. GetImage asks Load for the
 * bytes, Load tries the zip archive and then the resource folder, and ReadImageInfo picks a format
 * reader by the leading bytes. The open archive, the mark that it failed to open and the cache of
 * picture results are shared state under one recursive mutex. Changing the folder or the zip name
 * goes through Reset, which drops all three. ParseImageReference stands apart: it only splits an
 * image attribute string into its parts.
 */
#include "dui/UIResource.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zip.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <sstream>

#include "dui/UIBase.h"
#include "platform/win32/standin/native_path.h"

namespace DuiLib {
namespace {

// The first call measures and the second fills the buffer; the final resize cuts it to the length
// actually written. A path that yields size 0 becomes an empty string.
std::string NativePath(const std::wstring& windowsPath) {
  DWORD size = GetNativePathA(windowsPath.c_str(), nullptr, 0);
  if (size == 0) return "";
  std::string buffer(size, '\0');
  DWORD length = GetNativePathA(windowsPath.c_str(), buffer.data(), size);
  buffer.resize(length);
  return buffer;
}

// Gives archive names one comparable form: "\Skin\Btn.PNG" and "skin/btn.png" both become
// "skin/btn.png". Both sides of a comparison must pass through here.
std::wstring Fold(std::wstring text) {
  for (auto& c : text) {
    c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  while (!text.empty() && text[0] == L'/') text.erase(0, 1);
  return text;
}

// True for a drive path such as "C:\a.png" or one that starts with two backslashes. A single
// leading backslash still counts as relative to the resource folder.
bool IsOwnPath(const std::wstring& name) {
  return (name.size() > 1 && name[1] == L':') || (!name.empty() && name[0] == L'\\' && name.size() > 1 && name[1] == L'\\');
}

// ---- image sizes ----

struct PngReader {
  // Borrowed, not owned: the string must outlive the read.
  const std::string* bytes;
  size_t at;
};

void PngRead(png_structp png, png_bytep out, png_size_t size) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return, because PngFail jumps back to the setjmp in PngInfo, so the copy
  // below runs only when enough bytes are left.
  if (reader->at + size > reader->bytes->size()) png_error(png, "short");
  std::memcpy(out, reader->bytes->data() + reader->at, size);
  reader->at += size;
}

// libpng's errors end the read at its setjmp; its warnings are of no interest here.
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}

std::optional<TImageInfo> PngInfo(const std::string& bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  PngReader reader{&bytes, 0};
  std::optional<TImageInfo> result;
  // A libpng error comes back here with a nonzero value and skips the block. The result is set as
  // the block's last step, so a failed read leaves it empty, and both paths reach the destroy call
  // below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reader, PngRead);
    png_read_info(png, info);
    result = TImageInfo{static_cast<int>(png_get_image_width(png, info)),
                        static_cast<int>(png_get_image_height(png, info)), 1};
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to base, and JpegFail casts it to the
  // whole struct to reach jump.
  jpeg_error_mgr base;
  jmp_buf jump;
};

void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

std::optional<TImageInfo> JpegInfo(const std::string& bytes) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  // Set after jpeg_std_error, which fills in the default handlers and would overwrite these. The
  // default error_exit ends the process.
  error.base.error_exit = JpegFail;
  error.base.output_message = JpegQuiet;
  // Armed before the first libjpeg call that can fail, since error_exit must not return to the
  // library.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  TImageInfo result{static_cast<int>(info.image_width), static_cast<int>(info.image_height), 1};
  jpeg_destroy_decompress(&info);
  return result;
}

struct GifReader {
  const std::string* bytes;
  size_t at;
};

// Near the end of the data this returns fewer bytes than asked, which giflib takes as a failed
// read. A negative size counts as 0.
int GifRead(GifFileType* gif, GifByteType* out, int size) {
  auto* reader = static_cast<GifReader*>(gif->UserData);
  size_t left = reader->bytes->size() - reader->at;
  size_t n = std::min(left, static_cast<size_t>(size < 0 ? 0 : size));
  std::memcpy(out, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

std::optional<TImageInfo> GifInfo(const std::string& bytes) {
  GifReader reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, GifRead, &error);
  if (!gif) return std::nullopt;
  // The screen size is known once the file is open. Slurping then reads all records just to count
  // frames; if it fails, as with a truncated file, the size is still returned with 1 frame.
  TImageInfo result{gif->SWidth, gif->SHeight, 1};
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) result.frames = gif->ImageCount;
  DGifCloseFile(gif, &error);
  return result;
}

std::optional<TImageInfo> BmpInfo(const std::string& bytes) {
  // Width is read at offset 18 and height at 22, four bytes each, so 26 bytes are the least that
  // can be read.
  if (bytes.size() < 26) return std::nullopt;
  int32_t width, height;
  std::memcpy(&width, bytes.data() + 18, 4);
  std::memcpy(&height, bytes.data() + 22, 4);
  // A negative height is a top-down picture; the most negative one has no positive size.
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  return TImageInfo{width, height < 0 ? -height : height, 1};
}

}  // namespace

// Text lacking either an equals sign or a quote is taken whole as a file name. Otherwise it is a
// run of key='value' pairs: "file='a.png' corner='2,2,2,2'" sets file and corner. Keys are
// case-sensitive, unknown ones are skipped, and a repeated key keeps its last value.
TImageReference ParseImageReference(const std::wstring& text) {
  TImageReference ref;
  if (text.find(L'=') == std::wstring::npos || text.find(L'\'') == std::wstring::npos) {
    ref.file = text;
    ref.parsed = !text.empty();
    return ref;
  }
  size_t i = 0;
  ref.parsed = true;
  while (i < text.size()) {
    while (i < text.size() && text[i] == L' ') ++i;
    size_t eq = text.find(L'=', i);
    if (eq == std::wstring::npos) break;
    std::wstring key = text.substr(i, eq - i);
    while (!key.empty() && key.back() == L' ') key.pop_back();
    size_t open = text.find(L'\'', eq);
    size_t close = open == std::wstring::npos ? std::wstring::npos : text.find(L'\'', open + 1);
    // An unclosed quote marks the reference as not parsed, but values read before it stay filled
    // in.
    if (close == std::wstring::npos) {
      ref.parsed = false;
      break;
    }
    std::wstring value = text.substr(open + 1, close - open - 1);
    if (key == L"file") ref.file = value;
    else if (key == L"source") ref.source = value;
    else if (key == L"dest") ref.dest = value;
    else if (key == L"corner") ref.corner = value;
    else if (key == L"mask") ref.mask = value;
    else if (key == L"fade") ref.fade = value;
    else if (key == L"hole") ref.hole = value;
    else if (key == L"xtiled") ref.xtiled = value;
    else if (key == L"ytiled") ref.ytiled = value;
    else if (key == L"res") ref.res = value;
    else if (key == L"restype") ref.restype = value;
    i = close + 1;
  }
  // A reference that names no file counts as not parsed, even when other keys were read.
  if (ref.file.empty()) ref.parsed = false;
  return ref;
}

std::optional<TImageInfo> ReadImageInfo(const std::string& bytes) {
  // The length test comes first so that memcmp does not read past a short input.
  auto starts = [&](const char* magic, size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0; };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return PngInfo(bytes);
  if (starts("\xFF\xD8\xFF", 3)) return JpegInfo(bytes);
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return GifInfo(bytes);
  if (starts("BM", 2)) return BmpInfo(bytes);
  return std::nullopt;
}

CResourceStore& CResourceStore::Instance() {
  // Allocated once and not deleted, so code that runs during static destruction can still use it.
  static CResourceStore* store = new CResourceStore;
  return *store;
}

void CResourceStore::SetResourcePath(const std::wstring& folder) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::wstring path = folder;
  // Load and FromArchive join folder and name by plain concatenation, so the separator must be
  // here: "C:\Skin" is kept as "C:\Skin\". An empty folder stays empty.
  if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
  if (path == m_folder) return;
  m_folder = path;
  Reset();
}

std::wstring CResourceStore::GetResourcePath() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_folder;
}

void CResourceStore::SetResourceZip(const std::wstring& zipName) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (zipName == m_zip) return;
  m_zip = zipName;
  Reset();
}

std::wstring CResourceStore::GetResourceZip() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_zip;
}

// Clearing the failure mark lets the next load try the archive again, and clearing m_images also
// forgets remembered misses. Callers may already hold the lock, which is why it is recursive.
void CResourceStore::Reset() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_archive) zip_discard(static_cast<zip_t*>(m_archive));
  m_archive = nullptr;
  m_archiveFailed = false;
  m_images.clear();
}

// Takes no lock itself; Load holds it. The archive is opened on first use, and a failed open is
// remembered so that it is logged once rather than on each load.
std::optional<std::string> CResourceStore::FromArchive(const std::wstring& name) {
  if (m_zip.empty() || m_archiveFailed) return std::nullopt;
  if (!m_archive) {
    std::wstring path = IsOwnPath(m_zip) ? m_zip : m_folder + m_zip;
    int error = 0;
    zip_t* archive = zip_open(NativePath(path).c_str(), ZIP_RDONLY, &error);
    if (!archive) {
      zip_error_t why;
      zip_error_init_with_code(&why, error);
      LogError(L"skin archive " + path + L" cannot be read: " + std::wstring(zip_error_strerror(&why), zip_error_strerror(&why) + std::strlen(zip_error_strerror(&why))));
      zip_error_fini(&why);
      m_archiveFailed = true;
      return std::nullopt;
    }
    m_archive = archive;
  }
  auto* archive = static_cast<zip_t*>(m_archive);
  std::wstring wanted = Fold(name);
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entryName = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!entryName) continue;
    // The length includes the terminator because -1 is passed. A name that cannot be converted
    // gives 0 and ends up as an empty string.
    int size = MultiByteToWideChar(CP_UTF8, 0, entryName, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, entryName, -1, wide.data(), size);
    wide.resize(wcslen(wide.c_str()));
    if (Fold(wide) != wanted) continue;
    zip_stat_t st;
    // The first matching entry decides. Leaving the loop here returns nothing without a log line,
    // and Load goes on to the folder.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) break;
    constexpr zip_uint64_t kMaxEntryBytes = 64u << 20;  // no skin file is near this; a bigger one is damage
    // Checked before the buffer is allocated, so a damaged size field cannot ask for a huge block;
    // the limit is 67108864 bytes.
    if (st.size > kMaxEntryBytes) {
      LogError(L"skin archive entry " + name + L" is too large");
      return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!file) break;
    std::string bytes(static_cast<size_t>(st.size), '\0');
    zip_int64_t got = zip_fread(file, bytes.data(), st.size);
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(st.size)) {
      LogError(L"skin archive entry " + name + L" is damaged");
      return std::nullopt;
    }
    return bytes;
  }
  return std::nullopt;
}

// An existing empty file gives an empty string, while one that cannot be opened gives no value.
std::optional<std::string> CResourceStore::FromFile(const std::wstring& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Archive entries win over files of the same name in the folder. A full path skips the archive
// altogether.
std::optional<std::string> CResourceStore::Load(const std::wstring& name, bool logMissing) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (name.empty()) return std::nullopt;
  if (IsOwnPath(name)) {
    if (auto bytes = FromFile(name)) return bytes;
  } else {
    if (auto bytes = FromArchive(name)) return bytes;
    if (auto bytes = FromFile(m_folder + name)) return bytes;
  }
  if (logMissing) LogError(L"skin file not found: " + name);
  return std::nullopt;
}

std::optional<TImageInfo> CResourceStore::GetImage(const std::wstring& name) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  auto it = m_images.find(name);
  if (it != m_images.end()) return it->second;
  std::optional<TImageInfo> info;
  if (auto bytes = Load(name, false)) {
    info = ReadImageInfo(*bytes);
    if (!info) LogError(L"image is no picture this can read: " + name);
  } else {
    LogError(L"image not found: " + name);
  }
  // Failures are stored too, so a missing or unreadable picture is searched for and logged once
  // until Reset. The key is the name as given, so spellings that differ in case get separate
  // entries.
  m_images[name] = info;
  return info;
}

}  // namespace DuiLib

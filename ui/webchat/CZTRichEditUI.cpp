/*
 * Keeps pictures inside rich edit text as objects that take one character position each, and
 * carries them through copy, paste, painting and mouse handling. InsertImage, InsertDibImage,
 * InsertBitmapImage and HtmlPaste put them in through InsertLoaded and PlaceObject. HtmlPaste also
 * puts in waiting objects for remote pictures; a posted message leads to OnPicturesFetched, which
 * finds each by its fetch id and swaps or removes it. InitRichEdit has to run first: the
 * insertions from files and bitmaps refuse until it sets m_ole, and MessageHandler gets its
 * messages through the filter registered there.
 */
#include "ui/webchat/CZTRichEditUI.h"

#include <algorithm>
#include <cstring>

#include "foundation/CZTLog.h"
#include "foundation/program_helpers.h"
#include "foundation/string_helpers.h"
#include "imagingkit.h"
#include "ui/webchat/ZTPictureFetch.h"

namespace DuiLib {
namespace {

constexpr wchar_t kHtmlFormatName[] = L"HTML Format";

// Whether a file starts as one of the picture formats the imaging kit reads: such a file that
// does not decode is a damaged picture, any other file no picture at all.
bool LooksLikePicture(const wchar_t* path) {
  // A file that cannot be opened or read counts as no picture, so InsertImage puts in nothing for
  // it instead of a placeholder.
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char head[16] = {};
  DWORD read = 0;
  const bool ok = ReadFile(file, head, sizeof head, &read, nullptr) != FALSE;
  CloseHandle(file);
  // Only the bytes really read are judged, so a file shorter than the buffer is not padded with
  // zeros.
  return ok && imaging::DetectFormat(std::string(head, read)) != imaging::kFormatUnknown;
}

// Either slash separates: C:\a\b.jpg gives b.jpg. A path without a slash comes back whole, one
// that ends in a slash gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A block of global memory holding the bytes.
HGLOBAL GlobalCopy(const void* bytes, size_t size, UINT flags = GMEM_MOVEABLE | GMEM_ZEROINIT) {
  // The caller owns the block that is returned. On failure the result is null and nothing stays
  // allocated.
  HGLOBAL memory = GlobalAlloc(flags, size);
  if (!memory) return nullptr;
  void* p = GlobalLock(memory);
  if (!p) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(p, bytes, size);
  GlobalUnlock(memory);
  return memory;
}

// After a successful SetClipboardData the system owns the memory and it must not be freed here;
// only a refused block is still ours. A null block is skipped, so the result of GlobalCopy can be
// passed in unchecked.
void SetOrFree(UINT format, HGLOBAL memory) {
  if (memory && !SetClipboardData(format, memory)) GlobalFree(memory);
}

}  // namespace

// ---- CZTRichEditPicture ----

CZTRichEditPicture::CZTRichEditPicture(std::unique_ptr<CZTImage> image, State state, std::wstring source)
    : m_image(std::move(image)), m_state(state), m_source(std::move(source)) {}

std::wstring CZTRichEditPicture::Describe() const {
  switch (m_state) {
    case kPlaceholder: return L"picture not shown";
    case kFetching: return L"picture loading";
    default: break;
  }
  std::wstring path;
  m_image->GetFilePath(&path);
  return path.empty() ? L"picture" : L"picture " + FileNameOf(path);
}

// The view is written only after every check has passed, so a false return leaves it as it was. It
// carries two sizes, the extent the picture takes in the text and the size of the frame in pixels,
// and these may differ.
bool CZTRichEditPicture::GetView(RichObjectView* view) const {
  if (!view || m_state != kShown) return false;
  int width = 0, height = 0;
  const uint32_t* pixels = m_image->Core().FramePixels(&width, &height);
  const SIZE place = m_image->GetDrawSize();
  if (!pixels || place.cx <= 0 || place.cy <= 0) return false;
  view->width = place.cx;
  view->height = place.cy;
  view->pixelWidth = width;
  view->pixelHeight = height;
  view->pixels = pixels;
  return true;
}

// ---- CZTRichEditUI ----

CZTRichEditUI::CZTRichEditUI(HWND owner, std::wstring pictureFolder, bool editable, CZTRichEditUICallback* callback)
    : m_owner(owner),
      m_pictureFolder(std::move(pictureFolder)),
      m_editable(editable),
      m_callback(callback),
      m_htmlFormat(RegisterClipboardFormatW(kHtmlFormatName)) {}

CZTRichEditUI::~CZTRichEditUI() {
  // The fetches are held by shared pointers, so clearing the vector need not end them; each is
  // told explicitly that its result is no longer wanted.
  for (const auto& fetch : m_fetches) fetch->Abandon();
  // A filter left registered would leave the manager with a pointer to a destroyed control.
  if (m_filtering && m_pManager) m_pManager->RemoveMessageFilter(this);
  // The objects stop their animations before the control that is their site goes.
  for (long pos : GetObjectPositions()) {
    if (CZTRichEditPicture* picture = PictureAt(pos)) picture->Image().Close();
  }
}

LPCTSTR CZTRichEditUI::GetClass() const { return L"ZTRichEditUI"; }

LPVOID CZTRichEditUI::GetInterface(LPCTSTR pstrName) {
  // The class has several bases, so the pointer is fixed to this exact type before it becomes a
  // void pointer; a caller has to cast it back to CZTRichEditUI and to nothing else.
  if (pstrName && std::wcscmp(pstrName, L"ZTRichEdit") == 0) return static_cast<CZTRichEditUI*>(this);
  return CRichEditUI::GetInterface(pstrName);
}

void CZTRichEditUI::InitRichEdit() {
  m_ole = true;
  SetEventMask(GetEventMask() | ENM_LINK);
  // m_filtering keeps a second call from registering the filter twice and tells the destructor
  // whether there is one to remove. Without a manager nothing is registered, and a later call can
  // still do it.
  if (m_pManager && !m_filtering) m_filtering = m_pManager->AddMessageFilter(this);
}

HWND CZTRichEditUI::OwnerWindow() const {
  if (m_owner) return m_owner;
  return m_pManager ? m_pManager->GetPaintWindow() : nullptr;
}

// Returns null for plain text, for a position without an object and for objects of another class.
// The pointer is borrowed: it holds only as long as the object stays in the text or is kept by a
// shared pointer.
CZTRichEditPicture* CZTRichEditUI::PictureAt(long pos) const {
  auto* picture = dynamic_cast<CZTRichEditPicture*>(GetObjectAt(pos).get());
  if (!picture || std::wcscmp(picture->GetClassID(), CLSID_ZTImage) != 0) return nullptr;
  return picture;
}

bool CZTRichEditUI::PlaceObject(const std::shared_ptr<CZTRichEditPicture>& object, long pos) {
  long start = 0, end = 0;
  GetSel(start, end);
  const long before = GetTextLength();
  if (pos < 0) {  // in place of the selection
    InsertObject(object);
    // Replacing one selected character with the object leaves the length as it was, so finding the
    // object at the old start is the second sign of success.
    return GetTextLength() != before || GetObjectAt(start) == object;
  }
  // A position beyond the end is drawn back to the end of the text.
  const long at = std::min(pos, before);
  // The object takes the format of what would be typed there, as text put there would.
  const RichCharFormat insertFormat = m_bInsertFormatSet ? m_insertFormat : GetCharFormat(at - 1);
  SetSel(at, at);
  // Read before SetSel and set again after it, so whatever moving the selection does to the insert
  // format does not reach the object.
  m_insertFormat = insertFormat;
  m_bInsertFormatSet = true;
  InsertObject(object);
  if (GetTextLength() == before) {
    SetSel(start, end);
    return false;
  }
  // The selection stays on what it covered.
  if (start >= at) ++start;
  // With 5..8 selected, an object put in at 5 makes it 6..9 and one at 6 makes it 5..9. A bare
  // caret at 5 moves to 6 when the object goes in at 5.
  if (end >= at) ++end;
  SetSel(start, end);
  return true;
}

// Both edges of the selection are corrected here by hand. Only an edge behind the object moves:
// with 4..6 selected, removing the object at 4 leaves 4..5.
void CZTRichEditUI::RemoveObjectAt(long pos) {
  EraseRange(pos, pos + 1);
  if (m_nSelStart > pos) --m_nSelStart;
  if (m_nSelEnd > pos) --m_nSelEnd;
  Invalidate();
}

bool CZTRichEditUI::InsertLoaded(std::unique_ptr<CZTImage> image, CZTRichEditPicture::State state,
                                 const std::wstring& source, long pos,
                                 std::shared_ptr<CZTRichEditPicture>* inserted) {
  // The raw pointer is taken before the image moves into the object, which keeps it alive for the
  // rest of this method.
  CZTImage* raw = image.get();
  auto object = std::make_shared<CZTRichEditPicture>(std::move(image), state, source);
  raw->SetClientSite(this);
  if (!PlaceObject(object, pos)) {
    // The image already has this control as its site, so a failed placement closes it before the
    // object is dropped. The inserted argument is left untouched in that case.
    raw->Close();
    return false;
  }
  if (inserted) *inserted = object;
  Invalidate();
  return true;
}

// True also covers a placeholder, since that takes a character position too; the paste code relies
// on this when it steps its position by one.
bool CZTRichEditUI::InsertImage(const wchar_t* path, long pos) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  if (!m_ole || !path || !*path) return false;
  auto image = std::make_unique<CZTImage>();
  if (image->LoadFromFile(path, GetWidth())) return InsertLoaded(std::move(image), CZTRichEditPicture::kShown, path, pos);
  if (!LooksLikePicture(path)) return false;
  WriteLog(std::wstring(L"picture is damaged or beyond the size limits, shown as a placeholder: ") + path);
  // The placeholder gets a fresh, empty image and not the one whose loading failed. The path is
  // kept only as the object's source.
  return InsertLoaded(std::make_unique<CZTImage>(), CZTRichEditPicture::kPlaceholder, path, pos);
}

bool CZTRichEditUI::InsertDibImage(HGLOBAL dib, const wchar_t* savePath, long pos) {
  if (!m_ole || !dib) return false;
  auto image = std::make_unique<CZTImage>();
  // Unlike a file, a DIB needs no check of its format: what does not decode here is taken as a
  // damaged picture and gets a placeholder.
  if (!image->LoadFromDib(dib, GetWidth())) {
    WriteLog(L"pasted picture (DIB) is damaged or beyond the size limits, shown as a placeholder");
    return InsertLoaded(std::move(image), CZTRichEditPicture::kPlaceholder, L"", pos);
  }
  // Saved before it is inserted, so when the file cannot be written the text stays unchanged.
  if (savePath && !image->SaveAsJpeg(savePath)) return false;
  return InsertLoaded(std::move(image), CZTRichEditPicture::kShown, savePath ? savePath : L"", pos);
}

bool CZTRichEditUI::InsertBitmapImage(HBITMAP bitmap, const wchar_t* savePath, long pos) {
  if (!m_ole || !bitmap) return false;
  auto image = std::make_unique<CZTImage>();
  // No placeholder here: false lets PasteFromClipboard try the DIB form of the same picture next.
  if (!image->LoadFromBitmap(bitmap, GetWidth())) return false;
  if (savePath && !image->SaveAsJpeg(savePath)) return false;
  return InsertLoaded(std::move(image), CZTRichEditPicture::kShown, savePath ? savePath : L"", pos);
}

bool CZTRichEditUI::GetPicturesInRange(long start, long end, std::map<long, IZTImage*>& pictures) {
  if (!m_ole) return false;
  for (long pos : GetObjectPositions()) {
    // A range of 10..20 with a picture at 13 yields the key 3. Entries are added to the map
    // without clearing it, and the pointers in it are borrowed from the objects in the text.
    CZTRichEditPicture* picture = PictureAt(pos);
    if (picture && start <= pos && pos < end) pictures[pos - start] = picture->QueryImage();
  }
  return true;
}

bool CZTRichEditUI::GetSelectedPicture(int x, int y, IZTImage** picture) {
  if (!m_ole || !picture) return false;
  const POINT point{x, y};
  // The point is tested against the whole control, not against the picture; which picture is meant
  // follows from the selection alone. On false the output is not written, so callers start with
  // null.
  if (!PtInRect(&m_rcItem, point)) return false;
  // An object is selected while the selection covers it.
  for (long pos : GetObjectPositions()) {
    CZTRichEditPicture* object = PictureAt(pos);
    if (object && m_nSelStart <= pos && pos < m_nSelEnd) {
      *picture = object->QueryImage();
      return true;
    }
  }
  return false;
}

void CZTRichEditUI::GetPicturePath(IZTImage* picture, std::wstring& path) {
  if (!picture) return;
  std::wstring file;
  // The path stays as it was when the picture has no file, so callers pass in an empty string and
  // test it afterwards.
  if (picture->GetFilePath(&file) == S_OK && !file.empty()) path = file;
}

void CZTRichEditUI::ResetPictureState() {
  if (!m_ole) return;
  // A picture object that meets the rich edit's site and leaves it again: nothing is inserted.
  CZTImage probe;
  probe.SetClientSite(this);
  probe.SetClientSite(nullptr);
}

// The argument is not used: copy and cut fill the clipboard alike, and the deletion for a cut is
// done in TxSendMessage.
void CZTRichEditUI::CopySelection(bool) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  const std::wstring text = GetSelText();
  if (text.empty()) return;
  long start = 0, end = 0;
  GetSel(start, end);
  std::map<long, IZTImage*> pictures;
  GetPicturesInRange(start, end, pictures);

  bool keepText = true;
  std::string html;
  HGLOBAL dib = nullptr;
  std::wstring fileList;
  if (!pictures.empty()) {
    // Each picture is one character of the text, so equal counts mean that nothing but pictures is
    // selected.
    const bool picturesOnly = text.size() == pictures.size();
    std::vector<ztclip::CopyChunk> chunks;
    long previous = 0;
    for (const auto& [offset, picture] : pictures) {
      // The text since the last picture goes out first. For five characters with a picture at
      // offset 2, this gives characters 0 and 1, previous becomes 3, and the text after the loop
      // is characters 3 and 4.
      if (offset > previous) chunks.push_back({false, text.substr(static_cast<size_t>(previous), static_cast<size_t>(offset - previous))});
      std::wstring path;
      GetPicturePath(picture, path);
      // A placeholder has no file to refer to.
      if (!path.empty()) {
        chunks.push_back({true, path});
        if (picturesOnly) {
          fileList += path;
          fileList += L'\0';
        }
      }
      // Moves past the picture even when it has no path, so its object character does not end up
      // in the text of the next chunk.
      previous = offset + 1;
    }
    // Skipped when the last picture ends the selection, which avoids an empty text chunk.
    if (pictures.rbegin()->first + 1 + start < end) chunks.push_back({false, text.substr(static_cast<size_t>(previous))});
    html = ztclip::WrapHtmlFormat(ztclip::BuildFragment(chunks));
    if (!fileList.empty()) {
      // Each name already ends in a null; a CF_HDROP list needs one more to mark its end.
      fileList += L'\0';
      keepText = false;
    }
    if (pictures.size() == 1 && text.size() == 1) {
      pictures.begin()->second->GetDib(&dib);
      keepText = false;
    }
  }

  // Everything is prepared before the clipboard is opened, so it is held only briefly. If it
  // cannot be opened, its old content stays and the DIB, still ours, is freed.
  if (!OpenClipboard(OwnerWindow())) {
    if (dib) GlobalFree(dib);
    return;
  }
  EmptyClipboard();
  // The terminating null is copied too, as readers of this format find the end of the text by it.
  if (keepText) SetOrFree(CF_UNICODETEXT, GlobalCopy(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
  if (!html.empty() && m_htmlFormat) SetOrFree(m_htmlFormat, GlobalCopy(html.c_str(), html.size() + 1));
  if (dib) SetOrFree(CF_DIB, dib);
  if (!fileList.empty()) {
    DROPFILES head{};
    head.pFiles = sizeof head;
    head.fWide = TRUE;
    // A string serves as byte buffer because the block holds nulls. pFiles is the distance from
    // the start of the block to the first name, here just the size of the header.
    std::string block(reinterpret_cast<const char*>(&head), sizeof head);
    // The names in this platform's wide characters; the clipboard keeps them as UTF-16.
    block.append(reinterpret_cast<const char*>(fileList.data()), fileList.size() * sizeof(wchar_t));
    SetOrFree(CF_HDROP, GlobalCopy(block.data(), block.size(), GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE));
  }
  CloseClipboard();
}

std::wstring CZTRichEditUI::PastedPicturePath(long p) const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The position follows the milliseconds, so pictures pasted within the same millisecond at
  // different positions get different files. At 42 ms and position 7 the name ends in _0427.jpg.
  return m_pictureFolder + FormatWStr(L"%02d%02d%02d_%02d%02d%02d_%03d%d.jpg", now.wYear, now.wMonth, now.wDay,
                                      now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, static_cast<int>(p));
}

// Tries a file list, then a bitmap, then HTML. Once a file list or a bitmap format is found the
// answer is true even if nothing could be inserted, which keeps the rich edit's own paste from
// running as well.
bool CZTRichEditUI::PasteFromClipboard() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  long p = 0, selEnd = 0;
  GetSel(p, selEnd);
  if (!OpenClipboard(OwnerWindow())) return false;
  if (IsClipboardFormatAvailable(CF_HDROP)) {
    auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = drop ? DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0) : 0;
    for (UINT i = 0; i < count; ++i) {
      wchar_t file[260] = {};
      if (DragQueryFileW(drop, i, file, 260) == 0) continue;
      // The position advances only past what was really inserted, so the pictures stand side by
      // side in the order of the list.
      if (InsertImage(file, p)) ++p;
    }
    SetSel(p, p);
    CloseClipboard();
    return true;
  }
  if (IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB)) {
    const std::wstring savePath = PastedPicturePath(p);
    // The handles from GetClipboardData belong to the clipboard: they are not freed here and are
    // used only until CloseClipboard.
    bool inserted = InsertBitmapImage(static_cast<HBITMAP>(GetClipboardData(CF_BITMAP)), savePath.c_str(), p);
    if (!inserted && IsClipboardFormatAvailable(CF_DIB)) {
      inserted = InsertDibImage(static_cast<HGLOBAL>(GetClipboardData(CF_DIB)), savePath.c_str(), p);
    }
    if (inserted) {
      ++p;
      SetSel(p, p);
    }
    CloseClipboard();
    return true;
  }
  HANDLE html = m_htmlFormat ? GetClipboardData(m_htmlFormat) : nullptr;
  if (html && GlobalSize(html) > 0) {
    std::string text;
    if (const void* bytes = GlobalLock(html)) {
      // Copied so that the clipboard can be closed before pictures are loaded. GlobalSize may be
      // larger than what was stored, so the string can carry extra bytes at its end.
      text.assign(static_cast<const char*>(bytes), GlobalSize(html));
      GlobalUnlock(html);
    }
    CloseClipboard();
    HtmlPaste(text, p);
    SetSel(p, p);
    return true;
  }
  CloseClipboard();
  return false;
}

// p enters as the place to insert and leaves just behind the last piece inserted; the caller puts
// the caret there.
void CZTRichEditUI::HtmlPaste(const std::string& text, long& p) {
  std::vector<ztclip::PasteChunk> chunks;
  std::string error;
  if (!ztclip::ParseHtmlFormat(text, chunks, error)) {
    WriteLog(L"pasted HTML Format left out: " + std::wstring(error.begin(), error.end()));
    return;
  }
  std::vector<ZTPictureFetch::Item> fetches;
  for (const ztclip::PasteChunk& chunk : chunks) {
    switch (chunk.kind) {
      case ztclip::PasteChunk::kText: {
        const long before = GetTextLength();
        SetSel(p, p);
        ReplaceSel(chunk.value.c_str(), true);
        // Measured by the growth of the text and not by the size of the chunk, since the control
        // decides how many characters it stores.
        p += GetTextLength() - before;
        break;
      }
      case ztclip::PasteChunk::kLocalPicture:
        if (InsertImage(chunk.value.c_str(), p)) ++p;
        break;
      case ztclip::PasteChunk::kRemotePicture: {
        if (!IsWebAddress(chunk.value)) {
          WriteLog(L"a picture of a pasted page is no web address and is left out: " + chunk.value.substr(0, 200));
          break;
        }
        std::shared_ptr<CZTRichEditPicture> waiting;
        if (!InsertLoaded(std::make_unique<CZTImage>(), CZTRichEditPicture::kFetching, chunk.value, p, &waiting)) break;
        // Ids start at 1 and objects that wait for nothing keep 0, so a search by id cannot hit a
        // picture of another kind.
        waiting->SetFetchId(m_nextFetchId++);
        fetches.push_back({waiting->FetchId(), chunk.value, PastedPicturePath(p), false});
        ++p;
        break;
      }
    }
  }
  if (fetches.empty()) return;
  // Start takes the list over by move; this copy is what the clean-up below goes through if no
  // fetch comes about.
  const std::vector<ZTPictureFetch::Item> asked = fetches;
  HWND notify = m_pManager ? m_pManager->GetPaintWindow() : nullptr;
  if (auto fetch = notify ? ZTPictureFetch::Start(std::move(fetches), notify, kPictureFetchedMessage) : nullptr) {
    m_fetches.push_back(std::move(fetch));
    return;
  }
  // Without a fetch the waiting pictures leave nothing behind.
  for (const auto& item : asked) {
    for (long pos : GetObjectPositions()) {
      CZTRichEditPicture* picture = PictureAt(pos);
      if (picture && picture->FetchId() == item.id) {
        // Taking out a waiting picture before p shifts the end of the paste: with p at 4 and the
        // picture at 2, p becomes 3.
        if (pos < p) --p;
        RemoveObjectAt(pos);
        // The list of positions is out of date after the removal, so the search starts afresh for
        // the next item.
        break;
      }
    }
  }
}

bool CZTRichEditUI::HasPendingPictures() const {
  return std::any_of(m_fetches.begin(), m_fetches.end(), [](const auto& f) { return !f->Done(); });
}

void CZTRichEditUI::OnPicturesFetched() {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  for (const auto& fetch : m_fetches) {
    for (const ZTPictureFetch::Item& item : fetch->TakeFinished()) {
      long at = -1;
      // Looked up anew for each item, because typing and the removal of earlier items move the
      // positions.
      for (long pos : GetObjectPositions()) {
        CZTRichEditPicture* picture = PictureAt(pos);
        if (picture && picture->FetchId() == item.id) {
          at = pos;
          break;
        }
      }
      if (at < 0) continue;  // the user removed it meanwhile
      auto image = std::make_unique<CZTImage>();
      std::shared_ptr<CZTRichEditPicture> replacement;
      if (item.ok && image->LoadFromFile(item.path.c_str(), GetWidth())) {
        replacement = std::make_shared<CZTRichEditPicture>(std::move(image), CZTRichEditPicture::kShown, item.url);
      } else if (item.ok && LooksLikePicture(item.path.c_str())) {
        WriteLog(L"fetched picture is damaged or beyond the size limits, shown as a placeholder: " + item.url.substr(0, 200));
        replacement = std::make_shared<CZTRichEditPicture>(std::move(image), CZTRichEditPicture::kPlaceholder, item.url);
      }
      // Closed before it leaves the text on either path, while this control is still its site.
      PictureAt(at)->Image().Close();
      if (!replacement) {
        if (item.ok) WriteLog(L"fetched picture is no picture and is left out: " + item.url.substr(0, 200));
        RemoveObjectAt(at);
        continue;
      }
      // The new object takes the place of the waiting one: the text around it does not move.
      replacement->Image().SetClientSite(this);
      // m_objects has one entry for each character, so writing the entry changes neither length
      // nor selection. This goes past the methods of the rich edit, hence the change count and the
      // repaint by hand.
      m_objects[static_cast<size_t>(at)] = replacement;
      ++m_nChanges;
      Invalidate();
    }
  }
  m_fetches.erase(std::remove_if(m_fetches.begin(), m_fetches.end(), [](const auto& f) { return f->Done(); }),
                  m_fetches.end());
}

// Messages handled here answer S_OK with a result of 0; the rest go on to the base class, as does
// a paste for which PasteFromClipboard returned false.
HRESULT CZTRichEditUI::TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult) {
  auto taken = [plresult] {
    if (plresult) *plresult = 0;
    return S_OK;
  };
  switch (msg) {
    case WM_COPY:
      CopySelection(true);
      return taken();
    case WM_CUT:
      CopySelection(false);
      // The selection is deleted only after CopySelection has read it.
      ReplaceSel(L"", true);
      return taken();
    case WM_PASTE:
      ReplaceSel(L"", true);
      if (PasteFromClipboard()) return taken();
      break;
    case WM_KEYDOWN:
      // The sign bit of GetKeyState is set while the key is down, so zero or more means that Ctrl
      // is not pressed.
      if (GetKeyState(VK_CONTROL) >= 0) break;
      switch (wParam) {
        case 67:
        case 99:
          CopySelection(true);
          return taken();
        case 86:
        case 118:
          // Reported as handled, so that the base class does not paste into a read-only control.
          if (!m_editable) return taken();
          ReplaceSel(L"", true);
          if (PasteFromClipboard()) return taken();
          break;
        case 88:
        case 120:
          if (m_editable) {
            CopySelection(false);
            ReplaceSel(L"", true);
          }
          return taken();
        default:
          break;
      }
      break;
    default:
      break;
  }
  return CRichEditUI::TxSendMessage(msg, wParam, lParam, plresult);
}

void CZTRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CRichEditUI::DoPaint(hDC, rcPaint);
  // Posted and not called directly, so the tip changes only after painting is over.
  if (m_hovered && m_pManager) PostMessageW(m_pManager->GetPaintWindow(), kZoomTipMessage, 0, 0);
}

// m_hovered must be set, as it is used without a test; the callers check it.
void CZTRichEditUI::UpdateZoomTip() {
  auto* picture = static_cast<CZTRichEditPicture*>(m_hovered.get());
  float ratio = 0;
  picture->QueryImage()->GetZoomRatio(&ratio);
  // Adding 0.5 before the cast rounds to the nearest percent: 0.756 gives 76 and 0.754 gives 75.
  m_tipText = FormatWStr(L"%d%%", static_cast<int>(ratio * 100 + 0.5));
  m_tipCreated = true;
  SetToolTip(m_tipText.c_str());
}

void CZTRichEditUI::HideZoomTip() {
  // With m_hovered empty, a tip message that is still in the queue does nothing.
  m_hovered.reset();
  SetToolTip(L"");
}

LRESULT CZTRichEditUI::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool& bHandled) {
  DCHECK_CALLED_ON_VALID_THREAD(m_threadChecker);
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (uMsg) {
    case WM_MOUSEMOVE: {
      if (!IsVisible()) break;
      if (PtInRect(&m_rcItem, point) && !m_tracking) {
        // The hover comes after the tip's initial delay (400 ms before the tip exists).
        m_tracking = true;
        m_hoverTime = m_tipCreated ? 500 : 400;
      }
      if (m_hovered) {
        IZTImage* now = nullptr;
        GetSelectedPicture(point.x, point.y, &now);
        // now stays null when the mouse is outside the control or no picture is selected, so the
        // tip goes away in those cases too.
        if (now != static_cast<CZTRichEditPicture*>(m_hovered.get())->QueryImage()) HideZoomTip();
      }
      break;
    }
    case WM_MOUSEHOVER: {
      if (!IsVisible() || !PtInRect(&m_rcItem, point)) break;
      m_tracking = false;
      IZTImage* picture = nullptr;
      if (m_hovered || !GetSelectedPicture(point.x, point.y, &picture)) break;
      for (long pos : GetObjectPositions()) {
        CZTRichEditPicture* object = PictureAt(pos);
        // Holding the shared pointer keeps the object alive while its tip shows, even if it is
        // deleted from the text meanwhile.
        if (object && object->QueryImage() == picture) m_hovered = GetObjectAt(pos);
      }
      if (m_hovered) UpdateZoomTip();
      break;
    }
    case WM_MOUSELEAVE:
      m_tracking = false;
      if (m_hovered) HideZoomTip();
      break;
    case kZoomTipMessage:
      if (m_hovered) UpdateZoomTip();
      break;
    case kPictureFetchedMessage:
      OnPicturesFetched();
      break;
    case WM_LBUTTONDBLCLK: {
      if (!IsVisible()) break;
      IZTImage* picture = nullptr;
      if (!GetSelectedPicture(point.x, point.y, &picture)) break;
      std::wstring path;
      GetPicturePath(picture, path);
      if (!path.empty()) {
        long left = 0, top = 0, right = 0, bottom = 0;
        picture->GetDisplayRect(&left, &top, &right, &bottom);
        POINT corner{static_cast<LONG>(left), static_cast<LONG>(top)};
        ClientToScreen(OwnerWindow(), &corner);
        // Only the corner is converted, and the other edges move by the same distance: a left edge
        // of 10 that lands at 510 takes a right edge of 110 to 610.
        const RECT screen{corner.x, corner.y, static_cast<LONG>(right + (corner.x - left)),
                          static_cast<LONG>(bottom + (corner.y - top))};
        long width = 0, height = 0, type = 0;
        picture->GetImageSize(&width, &height);
        picture->GetImageType(&type);
        if (m_callback) m_callback->OpenPictureViewer(width, height, screen, path, type == imaging::kFormatGif);
      }
      // Also set for a picture without a file, which opens no viewer but still uses up the double
      // click.
      bHandled = true;
      return 0;
    }
    default:
      break;
  }
  return 0;
}

void CZTRichEditUI::OnViewChange(CZTImage*) { Invalidate(); }

// A member changes only if its mask bit is set; for bold, italic, underline and link the effect
// bit then decides between on and off.
RichCharFormat CZTRichEditUI::MergeCharFormat(const CHARFORMAT2W& format, RichCharFormat f, const std::wstring& linkName) {
  if (format.dwMask & CFM_FACE) f.face = format.szFaceName;
  // yHeight is in twips, 20 to a point: 240 becomes 12.
  if (format.dwMask & CFM_SIZE) f.height = format.yHeight / 20;
  // An automatic colour carries no usable crTextColor, so the colour already there stays.
  if ((format.dwMask & CFM_COLOR) && !(format.dwEffects & CFE_AUTOCOLOR)) f.color = format.crTextColor;
  if (format.dwMask & CFM_BOLD) f.bold = (format.dwEffects & CFE_BOLD) != 0;
  if (format.dwMask & CFM_ITALIC) f.italic = (format.dwEffects & CFE_ITALIC) != 0;
  if (format.dwMask & CFM_UNDERLINE) f.underline = (format.dwEffects & CFE_UNDERLINE) != 0;
  if (format.dwMask & CFM_LINK) f.link = (format.dwEffects & CFE_LINK) ? linkName : L"";
  return f;
}

void CZTRichEditUI::ApplyCharFormat(const CHARFORMAT2W& format, const std::wstring& linkName) {
  auto merge = [&](const RichCharFormat& f) { return MergeCharFormat(format, f, linkName); };
  // Run by run of equal formats, each merged once.
  for (long i = m_nSelStart; i < m_nSelEnd && i < static_cast<long>(m_formats.size());) {
    // Has to be a copy, since assign overwrites the entry it was read from.
    const RichCharFormat old = m_formats[static_cast<size_t>(i)];
    long end = i + 1;
    while (end < m_nSelEnd && end < static_cast<long>(m_formats.size()) && m_formats[static_cast<size_t>(end)] == old) ++end;
    m_formats.assign(static_cast<size_t>(i), static_cast<size_t>(end), merge(old));
    i = end;
  }
  // What is typed next starts from the pending insert format, else from the character before the
  // selection, else from the default, as at the start of the text.
  const RichCharFormat base = m_bInsertFormatSet ? m_insertFormat
                              : m_nSelStart > 0 && m_nSelStart <= static_cast<long>(m_formats.size())
                                  ? m_formats[static_cast<size_t>(m_nSelStart - 1)]
                                  : m_defaultFormat;
  m_insertFormat = merge(base);
  m_bInsertFormatSet = true;
  Invalidate();
}

void CZTRichEditUI::ApplyParaFormat(const PARAFORMAT2& format) {
  // Members that the mask leaves out come from the paragraph at the start of the selection.
  RichParaFormat para = GetParaFormat(m_nSelStart);
  if (format.dwMask & PFM_ALIGNMENT) {
    para.align = format.wAlignment == PFA_CENTER ? 1 : format.wAlignment == PFA_RIGHT ? 2 : 0;
  }
  if (format.dwMask & PFM_STARTINDENT) para.startIndent = format.dxStartIndent;
  SetParaFormat(para);
}

}  // namespace DuiLib

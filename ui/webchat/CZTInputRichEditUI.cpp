/*
 * Extends the rich edit control with a default text format and with a list of its embedded
 * pictures. GetContent walks the object positions, asks each picture for its file path and sorts
 * it by the folder that path lies in. It needs the edit's OLE interface, so it fails until that
 * exists.
 */
#include "ui/webchat/CZTInputRichEditUI.h"

#include <cwchar>
#include <cwctype>

namespace {

bool StartsWithNoCase(const std::wstring& text, size_t at, const std::wstring& prefix) {
  // The first test keeps the unsigned subtraction from wrapping.
  if (at > text.size() || text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(text[at + i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
  }
  return true;
}

}  // namespace

CZTInputRichEditUI::CZTInputRichEditUI(HWND owner, std::wstring pictureFolder, CZTRichEditUICallback* callback)
    : CZTRichEditUI(owner, std::move(pictureFolder), true, callback) {}

LPCTSTR CZTInputRichEditUI::GetClass() const { return L"ZTInputRichEditUI"; }

LPVOID CZTInputRichEditUI::GetInterface(LPCTSTR pstrName) {
  // The pointer leaves as void*, so the caller must cast it back to exactly this class.
  if (pstrName && std::wcscmp(pstrName, L"ZTInputRichEdit") == 0) return static_cast<CZTInputRichEditUI*>(this);
  return CZTRichEditUI::GetInterface(pstrName);
}

void CZTInputRichEditUI::ApplyDefaultFormat() {
  SetDefaultCharFormat(MergeCharFormat(m_format, GetDefaultCharFormat()));
}

bool CZTInputRichEditUI::GetContent(const std::wstring& programFolder, const std::wstring& ownEmotionFolder,
                                    std::vector<ZTChatImage>& pictures) {
  if (!HasRichEditOle()) return false;
  for (long pos : GetObjectPositions()) {
    DuiLib::CZTRichEditPicture* object = PictureAt(pos);
    if (!object) continue;
    std::wstring path;
    GetPicturePath(object->QueryImage(), path);
    const size_t slash = path.rfind(L'\\');
    // Also skips a picture whose path stayed empty. New entries are appended; what the caller's
    // vector already holds stays.
    if (slash == std::wstring::npos) continue;
    ZTChatImage picture;
    picture.m_position = static_cast<int>(pos);
    picture.m_fileName = path.substr(slash + 1);
    picture.m_path = path;
    picture.m_kind = ZTChatImage::kPictureFile;
    if (!programFolder.empty() && StartsWithNoCase(path, 0, programFolder) &&
        StartsWithNoCase(path, programFolder.size(), L"emotion\\")) {
      // 8 is the length of "emotion\". With programFolder "C:\app\" (7, closing backslash
      // included), the own folder is compared from index 15. An empty own folder would match every
      // path, hence the check.
      const size_t rest = programFolder.size() + 8;
      const bool own = !ownEmotionFolder.empty() && StartsWithNoCase(path, rest, ownEmotionFolder);
      picture.m_kind = own ? ZTChatImage::kUserEmotion : ZTChatImage::kBuiltInEmotion;
    }
    pictures.push_back(std::move(picture));
  }
  return true;
}

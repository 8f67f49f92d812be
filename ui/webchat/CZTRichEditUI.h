// The rich edit of every chat window, the base of the conversation display and of the input box:
// pictures inside the text (CZTImage objects inserted from files, bitmaps or DIBs), its own copy
// (Unicode text, "HTML Format" with the pictures as file references, a file list and a DIB) and
// paste (file lists, bitmaps and "HTML Format" with pictures, else the rich edit's own paste),
// the zoom ratio of the selected picture as a tip while the mouse rests on it, and a double
// click on a picture that asks the owner to open the picture viewer.
//
// The remote pictures of a pasted web fragment are fetched on a worker thread; each one stands
// as a placeholder object until it arrives, and a picture that does not arrive leaves nothing.
// A picture from outside that is damaged or beyond the imaging kit's limits shows as a
// placeholder. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UIlib.h"
#include "platform/base/thread_checker.h"
#include "richedit.h"
#include "shellapi.h"
#include "ui/webchat/CZTImage.h"
#include "ui/webchat/CZTRichEditOleCallback.h"
#include "ui/webchat/CZTRichEditUICallback.h"
#include "ui/webchat/ZTHtmlClipboard.h"

class ZTPictureFetch;

namespace DuiLib {

// A picture object of the chat rich edits.
class CZTRichEditPicture : public IRichEditObject {
 public:
  enum State {
    kShown,        // the decoded picture
    kPlaceholder,  // a picture that could not be decoded
    kFetching,     // a remote picture on its way
  };
  CZTRichEditPicture(std::unique_ptr<CZTImage> image, State state, std::wstring source);

  std::wstring Describe() const override;
  // A shown picture draws its current frame at its extent; a placeholder or a picture on its
  // way shows its description.
  bool GetView(RichObjectView* view) const override;
  const wchar_t* GetClassID() const { return m_image->GetUserClassID(); }
  // The picture interface, as an object is asked for IID_IZTImage.
  IZTImage* QueryImage() { return m_image.get(); }
  CZTImage& Image() { return *m_image; }
  State GetState() const { return m_state; }
  const std::wstring& Source() const { return m_source; }  // the file or address it came from
  uint64_t FetchId() const { return m_fetchId; }
  void SetFetchId(uint64_t id) { m_fetchId = id; }

 private:
  std::unique_ptr<CZTImage> m_image;
  State m_state;
  std::wstring m_source;
  uint64_t m_fetchId = 0;
};

class CZTRichEditUI : public CRichEditUI, public IMessageFilterUI, public IZTImageSite {
 public:
  // Posted to the paint window after each paint while a picture's tip shows: the tip is set again.
  static constexpr UINT kZoomTipMessage = 19383;
  // Posted to the paint window by the fetch of a pasted page's pictures when one has arrived.
  static constexpr UINT kPictureFetchedMessage = 19384;

  // owner: the window that holds the control (clipboard owner, screen coordinates); null: the
  // paint window. pictureFolder ends with a backslash. The display passes editable false.
  CZTRichEditUI(HWND owner, std::wstring pictureFolder, bool editable, CZTRichEditUICallback* callback);
  ~CZTRichEditUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // Once after the layout is built: hands the rich edit its OLE callback, takes its OLE side
  // (every picture operation fails before) and asks for link notifications.
  virtual void InitRichEdit();

  // pos: a character position, or -1 for the selection. True when a picture (or the placeholder
  // of a damaged one) was inserted; a file that is no picture inserts nothing.
  bool InsertImage(const wchar_t* path, long pos);
  // The paste forms; with a save path the picture is kept there as JPEG and remembers that file.
  bool InsertDibImage(HGLOBAL dib, const wchar_t* savePath, long pos);
  bool InsertBitmapImage(HBITMAP bitmap, const wchar_t* savePath, long pos);

  void CopySelection(bool copy);
  // False when none of the formats taken here is on the clipboard (or it cannot be opened).
  bool PasteFromClipboard();

  // The pictures with start <= position < end, keyed by position - start.
  bool GetPicturesInRange(long start, long end, std::map<long, IZTImage*>& pictures);
  // The first selected picture, when (x, y) lies in the control.
  bool GetSelectedPicture(int x, int y, IZTImage** picture);
  void GetPicturePath(IZTImage* picture, std::wstring& path);
  void ResetPictureState();

  HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void OnViewChange(CZTImage* image) override;

  bool IsEditable() const { return m_editable; }
  const std::wstring& GetPictureFolder() const { return m_pictureFolder; }
  CZTRichEditUICallback* GetOwnerCallback() const { return m_callback; }
  CZTRichEditOleCallback& GetOleCallback() { return m_oleCallback; }
  bool HasRichEditOle() const { return m_ole; }
  // Remote pictures of pasted pages still on their way.
  bool HasPendingPictures() const;
  // The picture object at a position, or null.
  CZTRichEditPicture* PictureAt(long pos) const;

 protected:
  HWND OwnerWindow() const;
  // The chat rich edits' formats applied to the selection (the members the mask names) and to
  // what is typed next; the paragraph format to the paragraphs of the selection.
  // A format with CFE_LINK makes its characters one link named linkName (runs of one name are
  // one link).
  void ApplyCharFormat(const CHARFORMAT2W& format, const std::wstring& linkName = L"link");
  void ApplyParaFormat(const PARAFORMAT2& format);
  // The members of the format that its mask names, over base.
  static RichCharFormat MergeCharFormat(const CHARFORMAT2W& format, RichCharFormat base,
                                        const std::wstring& linkName = L"link");

 private:
  bool InsertLoaded(std::unique_ptr<CZTImage> image, CZTRichEditPicture::State state, const std::wstring& source,
                    long pos, std::shared_ptr<CZTRichEditPicture>* inserted = nullptr);
  bool PlaceObject(const std::shared_ptr<CZTRichEditPicture>& object, long pos);
  void RemoveObjectAt(long pos);
  void HtmlPaste(const std::string& text, long& p);
  std::wstring PastedPicturePath(long p) const;
  void OnPicturesFetched();
  void UpdateZoomTip();
  void HideZoomTip();

  HWND m_owner;
  std::wstring m_pictureFolder;
  bool m_editable;
  CZTRichEditUICallback* m_callback;
  CZTRichEditOleCallback m_oleCallback;
  bool m_ole = false;
  bool m_filtering = false;
  std::shared_ptr<IRichEditObject> m_hovered;  // the picture whose ratio the tip shows
  bool m_tracking = false;
  bool m_tipCreated = false;
  UINT m_hoverTime = 400;
  std::wstring m_tipText;
  UINT m_htmlFormat;
  std::vector<std::shared_ptr<ZTPictureFetch>> m_fetches;
  uint64_t m_nextFetchId = 1;
  ThreadChecker m_threadChecker;
};

}  // namespace DuiLib

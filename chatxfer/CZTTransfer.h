// One file or folder transfer between the agent and the remote party of a unit over the unit's
// chat stream, in either direction.
//
// The receiver drives it: the sender answers each "header:receive_file_data" with exactly one
// data frame, and the receiver asks for the next chunk only after it has written the previous one
// into its temporary file or folder (the name ending in "_zt_tmp"), which is finally moved to a
// target name that does not clash. A temporary file or folder that is left over is resumed by a
// later offer of the same item.
//
// Frames on the chat stream: a 32-bit little-endian byte count, then the message text in
// UTF-16LE; a data message ends its text with the item "data:" and carries the raw bytes right
// after it (counted in the frame). The messages, S = sender of the file, R = receiver:
//
//   header:trans_file? / trans_folder?  S>R  id, file_name, source_file, file_size
//   header:receive_file_data            R>S  id, position [3.1 peer: file_name, file_size,
//                                            source_file, target_file] [resume of a folder:
//                                            exist_count, f0 s0 f1 s1 ...]
//   header:send_file_data (file)        S>R  id, position [3.1 items echoed], data_length, data
//   header:send_file_data (folder)      S>R  id, position, file_count, pieces, data_length, data
//   header:send_file_fail / cancel_send_file                    S>R  id
//   header:receive_file_fail / receive_file_ok / refuse_trans   R>S  id
//   (refuse_trans_file towards a 3.1 peer) / cancel_receive_file
//
// A folder piece is fi (the relative name: a zero-size entry, or the first bytes of a file), then
// for bytes pi (position in that file) and si (count), and ei "1" when they end the file. One
// folder message carries the bytes of one file; the zero-size entries before it come first, and
// those after the folder's last bytes come after them, so that trailing empty folders and files
// arrive too.
//
// Every name the peer sends is checked before it is joined to a folder of ours, and every length
// and position against the bytes in the frame and the offered size.
//
// Thread: the unit's window thread, which also delivers the chat stream's messages; no locks.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chatxfer/CZTTransferPeerProfile.h"
#include "chatxfer/ZTTransferEntry.h"
#include "transport/CZTJingleSocket.h"
#include "transport/ZTKeyValueMessage.h"
#include "windows.h"

class CZTTransfer {
 public:
  using Items = std::map<std::wstring, std::wstring>;

  enum Result { kFailed = 0, kMore = 1, kComplete = 2 };

  // A chunk never makes the stream's send buffer hold more than this.
  static constexpr uint64_t kQueueLimitBytes = 262144;
  // ... but a chunk of this size may always go, so that a transfer never stalls behind a full
  // buffer: nothing would ever repeat the request it did not answer.
  static constexpr uint64_t kMinChunkBytes = 1024;
  // A sending folder is listed up to this many entries (its own entry included); the container
  // does not offer one that reaches it.
  static constexpr size_t kOfferListLimit = 257;
  // The most entries of a receiver's list, of pieces in one message, of names received in one
  // folder and of a resumed listing.
  static constexpr size_t kMaxListEntries = 4096;

  // chatSocket is the unit's own field, read at every send (null while there is no chat stream).
  CZTTransfer(const CZTTransferPeerProfile& peer, CZTJingleSocket* const& chatSocket);
  // A field of a derived stream type would bind to a temporary copy of the pointer.
  template <typename Stream>
  CZTTransfer(const CZTTransferPeerProfile&, Stream* const&) = delete;
  ~CZTTransfer();
  CZTTransfer(const CZTTransfer&) = delete;
  CZTTransfer& operator=(const CZTTransfer&) = delete;

  // Sending: measures the file, or lists the folder (path ending with "\").
  bool InitSend(bool isFile, const std::wstring& path);
  // "id", "file_name", "source_file", "file_size" of the offer. The source carries the name only:
  // the peer shows it and echoes it, and has no business with the agent's folders.
  void AppendOfferItems(ZTKeyValueMessage& message) const;
  // Answers one data request with one data frame: kMore, kComplete (the total was reached) or
  // kFailed ("header:send_file_fail" was sent).
  int OnDataRequest(const Items& request);

  // Receiving: reads the offer into the receive folder (ending with "\"). False for an offer
  // that cannot be received (a bad name or size, an unreadable leftover temporary).
  bool InitReceive(bool isFile, const std::wstring& receiveFolder, const Items& offer, bool& resumePossible);
  void RequestFromStart();
  void RequestResume();
  // Receives into another folder under another name, from the start.
  void ReceiveAs(const std::wstring& folder, const std::wstring& name);
  // Writes one data message: kMore (the next chunk was requested), kComplete (moved to the
  // target) or kFailed ("header:receive_file_fail" was sent, the temporary data stays).
  int OnData(const Items& items, const std::string* data, uint64_t& newPosition);
  // Removes what a cancelled reception wrote (what was there before it began stays).
  void DeletePartial();

  // One control frame; nothing without a chat stream.
  void SendControl(const ZTKeyValueMessage& message);

  int GetId() const { return m_id; }
  bool IsFile() const { return m_isFile; }
  const std::wstring& GetName() const { return m_name; }
  const std::wstring& GetSourcePath() const { return m_sourcePath; }
  uint64_t GetTotalSize() const { return m_totalSize; }
  DWORD GetStartTick() const { return m_startTick; }
  uint64_t GetStartPosition() const { return m_startPosition; }
  const std::wstring& GetTargetPath() const { return m_targetPath; }
  const std::wstring& GetTempPath() const { return m_tempPath; }
  const std::deque<ZTTransferEntry>& GetEntries() const { return m_entries; }

  // The size of a file from its directory entry; false when missing or a folder.
  static bool GetFileSize(const std::wstring& path, uint64_t& size);
  // The folder (ending with "\") itself, then its contents, a directory always before what it
  // holds; names beginning with '.' are skipped. Stops with success at limit entries (0: none).
  static bool ListFolder(const std::wstring& root, bool withSubfolders, size_t limit,
                         std::deque<ZTTransferEntry>& entries, uint64_t& total);
  // The path itself when nothing exists there, else the first free "name (n).ext", "name (n)"
  // or "folder (n)\"; empty when none is free.
  static std::wstring UniqueTargetName(const std::wstring& path);
  // A size or position item: missing or empty reads 0; anything but decimal digits within 64
  // bits fails.
  static bool ReadSize(const Items& items, const std::wstring& key, uint64_t& value);

 private:
  int SendNextChunk(const Items& request);
  int SendNextFolderChunk(const Items& request);
  bool ApplyExistingList(const Items& request);
  bool ReadChunk(const std::wstring& path, uint64_t fileSize, uint64_t position, uint64_t limit, std::string& bytes);
  bool TakeFileChunk(uint64_t limit, std::string& bytes);
  bool ReadFileAt(const std::wstring& path, uint64_t position, uint64_t count, bool end, std::string& bytes);
  uint64_t ChunkLimit();

  int ReceiveChunk(const Items& items, const std::string* data, uint64_t& newPosition);
  int ReceiveFolderChunk(const Items& items, const std::string* data, uint64_t& newPosition);
  bool WritePiece(const std::wstring& path, uint64_t offset, uint64_t count, const char* bytes, bool end);
  bool WriteFileAt(const std::wstring& path, uint64_t offset, uint64_t count, const char* bytes, bool end);
  void SetTarget(const std::wstring& folder, const std::wstring& name);

  ZTKeyValueMessage Message(const wchar_t* command) const;
  void AddVersion31Items(ZTKeyValueMessage& message, const Items* echo) const;
  int Fail(const wchar_t* command, const std::wstring& idText, const std::wstring& why);
  bool SendData(const ZTKeyValueMessage& message, const std::string& bytes);
  void Log(const std::wstring& text) const;
  void CloseReader();
  void CloseWriter();

  const CZTTransferPeerProfile& m_peer;
  CZTJingleSocket* const& m_chatSocket;
  int m_id;
  DWORD m_startTick = 0;
  bool m_started = false;
  bool m_isFile = true;
  std::deque<ZTTransferEntry> m_entries;
  std::wstring m_name;
  std::wstring m_sourcePath;
  uint64_t m_totalSize = 0;
  uint64_t m_position = 0;
  std::set<std::wstring> m_receivedNames;
  uint64_t m_startPosition = 0;
  uint64_t m_doneSize = 0;
  std::wstring m_receiveFolder;
  std::wstring m_targetPath;
  std::wstring m_tempPath;
  std::wstring m_offeredSource;
  HANDLE m_reader = INVALID_HANDLE_VALUE;
  std::wstring m_readerPath;
  uint64_t m_readerPosition = 0;
  std::string m_readAhead;  // the file's bytes from m_position on, read while the last chunk travelled
  HANDLE m_writer = INVALID_HANDLE_VALUE;
  std::wstring m_writerPath;
  std::wstring m_currentEntryName;
};

/*
 * Moves one file or folder between two chat peers over the chat socket. The receiver pulls: it
 * names a position, the sender answers with one chunk, and so on until the offered size is
 * reached. A sender goes through InitSend, AppendOfferItems and then OnDataRequest per request; a
 * receiver through InitReceive, one of RequestFromStart, RequestResume or ReceiveAs, and then
 * OnData per chunk. Received bytes collect under a temporary name and take the target name at the
 * end, so an interrupted transfer leaves something to resume. Failures found in a message or on
 * disk mostly go through Fail, which tells the peer.
 */
#include "chatxfer/CZTTransfer.h"

#include <algorithm>
#include <atomic>

#include "chatxfer/transfer_names.h"
#include "foundation/CZTLog.h"
#include "foundation/file_helpers.h"
#include "foundation/string_helpers.h"

namespace {

// InitReceive finds an interrupted transfer by this suffix alone; with another one, leftovers
// already on disk would no longer be resumed.
const wchar_t kTempSuffix[] = L"_zt_tmp";
constexpr int kMaxCloneNumber = 100000;

// Shared by all transfers of the process, so the first gets 1. A received transfer gives its
// number up again when InitReceive takes the id from the offer.
std::atomic<int> g_lastTransferId{0};

// A missing item and an empty one look the same to the caller.
std::wstring Item(const CZTTransfer::Items& items, const std::wstring& key) {
  auto it = items.find(key);
  return it == items.end() ? std::wstring() : it->second;
}

std::wstring Indexed(const wchar_t* letter, uint64_t index) { return letter + std::to_wstring(index); }

std::wstring Number(uint64_t value) { return std::to_wstring(value); }

std::wstring WithoutTrailingSlash(const std::wstring& path) {
  return !path.empty() && path.back() == L'\\' ? path.substr(0, path.size() - 1) : path;
}

}  // namespace

CZTTransfer::CZTTransfer(const CZTTransferPeerProfile& peer, CZTJingleSocket* const& chatSocket)
    : m_peer(peer), m_chatSocket(chatSocket), m_id(++g_lastTransferId) {}

// Closes the handles but leaves the temporary file or folder on disk, where a later offer can
// resume it; removing it is the task of DeletePartial.
CZTTransfer::~CZTTransfer() {
  CloseReader();
  CloseWriter();
}

// A missing or empty item counts as 0 and succeeds; a sign, a blank or any other non-digit fails
// and leaves value at 0.
bool CZTTransfer::ReadSize(const Items& items, const std::wstring& key, uint64_t& value) {
  value = 0;
  auto it = items.find(key);
  if (it == items.end() || it->second.empty()) return true;
  uint64_t result = 0;
  for (wchar_t c : it->second) {
    if (c < L'0' || c > L'9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - L'0');
    // Tests before multiplying, so that result never wraps. With result at 1844674407370955161 a
    // digit 5 still gives UINT64_MAX, while for a digit 6 the bound drops to 1844674407370955160
    // and the number is refused.
    if (result > (UINT64_MAX - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

// ---- sending ----

bool CZTTransfer::InitSend(bool isFile, const std::wstring& path) {
  m_isFile = isFile;
  m_entries.clear();
  if (isFile) {
    if (!GetFileSize(path, m_totalSize)) return false;
  } else {
    // A folder must come with its trailing backslash: names are appended to it directly, and the
    // search below starts at size() - 2, which needs two characters.
    if (path.size() < 2 || path.back() != L'\\') return false;
    if (!ListFolder(path, true, kOfferListLimit, m_entries, m_totalSize)) return false;
  }
  // For a folder the search starts before the trailing "\", so that the name keeps it.
  const size_t searchFrom = isFile ? std::wstring::npos : path.size() - 2;
  const size_t slash = path.rfind(L'\\', searchFrom);
  m_name = slash == std::wstring::npos ? L"?" : path.substr(slash + 1);
  m_sourcePath = path;
  return true;
}

void CZTTransfer::AppendOfferItems(ZTKeyValueMessage& message) const {
  message.Add(L"id", IntToWStr(m_id));
  message.Add(L"file_name", m_name);
  message.Add(L"source_file", m_sourcePath);
  message.Add(L"file_size", Number(m_totalSize));
}

int CZTTransfer::OnDataRequest(const Items& request) {
  return m_isFile ? SendNextChunk(request) : SendNextFolderChunk(request);
}

// Limits a chunk to the room left in the socket's send queue, with kMinChunkBytes as the floor.
// Without the floor a full queue would give a limit of 0, and an empty chunk would go out without
// moving the position on. ReadChunk also caps the size at what the peer takes.
uint64_t CZTTransfer::ChunkLimit() {
  CZTJingleSocket* socket = m_chatSocket;
  const uint64_t queued = socket ? static_cast<uint64_t>(std::max(socket->GetQueuedBytes(), 0)) : 0;
  const uint64_t room = queued >= kQueueLimitBytes ? 0 : kQueueLimitBytes - queued;
  return std::max(room, kMinChunkBytes);
}

// Answers one request with one chunk. The position is taken from the first request only; after
// that m_position counts what was sent, and later requests merely set the pace.
int CZTTransfer::SendNextChunk(const Items& request) {
  const std::wstring idText = Item(request, L"id");
  if (!m_started) {
    uint64_t position = 0;
    // A position equal to the file size is allowed: with 100 of 100 bytes already there, the
    // answer is an empty chunk at 100 and the transfer is complete, which lets the receiver rename
    // its file.
    if (!ReadSize(request, L"position", position) || position > m_totalSize)
      return Fail(L"send_file_fail", idText, L"requested position " + Item(request, L"position") + L" is not in the file");
    m_started = true;
    m_startTick = GetTickCount();
    m_startPosition = m_position = position;
  }
  std::string bytes;
  if (!TakeFileChunk(ChunkLimit(), bytes))
    return Fail(L"send_file_fail", idText, L"cannot read " + m_sourcePath + L" at " + Number(m_position));
  // The position of the bytes themselves; a receiver that keeps step asked for exactly this one.
  ZTKeyValueMessage message = Message(L"send_file_data");
  message.Add(L"id", idText);
  message.Add(L"position", Number(m_position));
  AddVersion31Items(message, &request);
  message.Add(L"data_length", Number(bytes.size()));
  m_position += bytes.size();
  if (!SendData(message, bytes)) return kFailed;
  if (m_position >= m_totalSize) return kComplete;
  // The next chunk is read while this one travels and its request comes back. A read that fails
  // here leaves nothing read ahead: the request reads again and fails the transfer then.
  if (m_readAhead.empty() && !ReadChunk(m_sourcePath, m_totalSize, m_position, UINT64_MAX, m_readAhead))
    m_readAhead.clear();
  return kMore;
}

// m_readAhead, when not empty, starts exactly at m_position, because it is filled right after the
// position moved on. With 64 bytes read ahead and a limit of 16, the first 16 are handed out and
// 48 stay; the file is not read again until they are used up.
bool CZTTransfer::TakeFileChunk(uint64_t limit, std::string& bytes) {
  if (m_readAhead.empty()) return ReadChunk(m_sourcePath, m_totalSize, m_position, limit, bytes);
  // What was read ahead is at most a chunk and reaches as far as the file: a queue that leaves
  // less room takes its front and keeps the rest for the next request.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(limit, m_readAhead.size()));
  if (n == m_readAhead.size()) {
    bytes.swap(m_readAhead);
    m_readAhead.clear();
  } else {
    bytes.assign(m_readAhead, 0, n);
    m_readAhead.erase(0, n);
  }
  return true;
}

// Builds one message from the front of m_entries: zero-size entries as names alone, and the bytes
// of at most one file. For the root, a.txt of 10 bytes and sub\, with the name of a.txt still
// pending, it holds f0 empty, f1=a.txt, p1=0, s1=10, e1=1 and f2=sub\, with file_count 3 and
// data_length 10.
int CZTTransfer::SendNextFolderChunk(const Items& request) {
  const std::wstring idText = Item(request, L"id");
  // With no entries left, a further request is answered with its own position and no pieces, and
  // the transfer ends as failed.
  if (m_entries.empty()) {
    ZTKeyValueMessage message = Message(L"send_file_data");
    message.Add(L"id", idText);
    message.Add(L"position", Item(request, L"position"));
    SendControl(message);
    return kFailed;
  }
  if (!m_started) {
    m_started = true;
    m_startTick = GetTickCount();
    // ApplyExistingList may lower m_startPosition, so m_position is set only after it.
    if (!ReadSize(request, L"position", m_startPosition) || !ApplyExistingList(request))
      return Fail(L"send_file_fail", idText, L"the receiver's list does not fit the folder");
    m_position = m_startPosition;
  }

  // Collected apart from the message, because file_count goes before the pieces and is known only
  // after the loop.
  std::vector<std::pair<std::wstring, std::wstring>> pieces;
  size_t pieceCount = 0;
  std::string bytes;
  // A working copy: m_position moves on only once the frame was handed to the socket.
  uint64_t p = m_position;
  bool carriedBytes = false;
  while (!m_entries.empty()) {
    ZTTransferEntry& entry = m_entries.front();
    if (entry.size == 0) {
      pieces.emplace_back(Indexed(L"f", pieceCount++), entry.relativeName);
      m_entries.pop_front();
      continue;
    }
    // One file's bytes per message; after the folder's last bytes only zero-size entries remain.
    if (carriedBytes) break;
    // m_doneSize is the sum of the files finished or already held by the receiver, so the front
    // entry starts there. With 30 done, a front entry of 50 and p at 45, reading starts at offset
    // 15.
    if (p < m_doneSize || p - m_doneSize > entry.size)
      return Fail(L"send_file_fail", idText, L"position " + Number(p) + L" is not in " + entry.relativeName);
    const uint64_t offset = p - m_doneSize;
    if (!ReadChunk(m_sourcePath + entry.relativeName, entry.size, offset, ChunkLimit(), bytes)) {
      const std::wstring name = entry.relativeName;
      m_entries.pop_front();
      return Fail(L"send_file_fail", idText, L"cannot read " + m_sourcePath + name + L" at " + Number(offset));
    }
    const size_t index = pieceCount++;
    // A file's name travels with its first piece only; for the following ones the receiver keeps
    // it in m_currentEntryName.
    if (entry.namePending) {
      entry.namePending = false;
      pieces.emplace_back(Indexed(L"f", index), entry.relativeName);
    }
    pieces.emplace_back(Indexed(L"p", index), Number(offset));
    pieces.emplace_back(Indexed(L"s", index), Number(bytes.size()));
    p += bytes.size();
    carriedBytes = true;
    if (offset + bytes.size() == entry.size) {
      pieces.emplace_back(Indexed(L"e", index), L"1");
      m_doneSize += entry.size;
      m_entries.pop_front();
    }
    // At the full size the loop goes on, because no request follows the last byte: empty files and
    // folders still waiting must travel in this same message.
    if (p < m_totalSize) break;
  }

  ZTKeyValueMessage message = Message(L"send_file_data");
  message.Add(L"id", idText);
  message.Add(L"position", Number(m_position));
  message.Add(L"file_count", Number(pieceCount));
  for (auto& [key, value] : pieces) message.Add(key, value);
  message.Add(L"data_length", Number(bytes.size()));
  if (!SendData(message, bytes)) return kFailed;
  m_position = p;
  return m_position >= m_totalSize ? kComplete : kMore;
}

bool CZTTransfer::ApplyExistingList(const Items& request) {
  auto countItem = request.find(L"exist_count");
  // No list means a start from nothing or a receiver with an empty folder; every entry stays to be
  // sent.
  if (countItem == request.end() || countItem->second.empty()) return true;
  uint64_t count = 0;
  if (!ReadSize(request, L"exist_count", count) || count > kMaxListEntries) return false;
  std::map<std::wstring, uint64_t> present;
  for (uint64_t i = 0; i < count; ++i) {
    auto name = request.find(Indexed(L"f", i));
    if (name == request.end()) continue;
    uint64_t size = 0;
    if (!ReadSize(request, Indexed(L"s", i), size)) return false;
    present.emplace(name->second, size);
  }
  for (auto entry = m_entries.begin(); entry != m_entries.end() && !present.empty();) {
    auto found = present.find(entry->relativeName);
    if (found == present.end()) {
      ++entry;
      continue;
    }
    // A copy longer than our file cannot be the beginning of it, so the resume is refused.
    if (found->second > entry->size) return false;
    if (found->second == entry->size) {
      m_doneSize += entry->size;
      entry = m_entries.erase(entry);
    } else {
      entry->resumePosition = found->second;
      ++entry;
    }
    present.erase(found);
  }
  // What the receiver holds beyond this listing counted in its position, but is no part of it.
  for (auto& [name, size] : present) {
    (void)name;
    // Guards the subtraction from wrapping. If the receiver counted 20 bytes and 6 of them belong
    // to a file not listed here, the start becomes 14.
    if (size > m_startPosition) return false;
    m_startPosition -= size;
  }
  return m_startPosition >= m_doneSize && m_startPosition <= m_totalSize;
}

bool CZTTransfer::ReadChunk(const std::wstring& path, uint64_t fileSize, uint64_t position, uint64_t limit,
                            std::string& bytes) {
  bytes.clear();
  if (position > fileSize) return false;
  // The smallest of the rest of the file, the peer's chunk size and the caller's limit. At
  // position 90 of 100 with chunks of 64 this is 10, and the handle is closed after the read
  // because the end is reached.
  const uint64_t n = std::min({fileSize - position, static_cast<uint64_t>(m_peer.GetTransferChunkSize()), limit});
  if (n == 0) return true;
  return ReadFileAt(path, position, n, position + n == fileSize, bytes);
}

// Keeps the file open between chunks and reads strictly forward. A seek happens only on opening,
// which is how a resumed transfer starts in the middle.
bool CZTTransfer::ReadFileAt(const std::wstring& path, uint64_t position, uint64_t count, bool end,
                             std::string& bytes) {
  if (m_reader != INVALID_HANDLE_VALUE && m_readerPath != path) CloseReader();
  if (m_reader == INVALID_HANDLE_VALUE) {
    m_reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_reader == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(m_reader, to, nullptr, FILE_BEGIN)) {
      CloseReader();
      return false;
    }
    m_readerPath = path;
    m_readerPosition = position;
  }
  // An open reader that stands elsewhere means the chunks are out of step; the read fails instead
  // of jumping.
  if (m_readerPosition != position) {
    CloseReader();
    return false;
  }
  bytes.resize(static_cast<size_t>(count));
  DWORD read = 0;
  // A file that became shorter than its listed size ends the transfer rather than send zeros.
  if (!ReadFile(m_reader, bytes.data(), static_cast<DWORD>(count), &read, nullptr) || read != count) {
    bytes.clear();
    CloseReader();
    return false;
  }
  m_readerPosition += count;
  if (end) CloseReader();
  return true;
}

// ---- receiving ----

void CZTTransfer::SetTarget(const std::wstring& folder, const std::wstring& name) {
  m_receiveFolder = folder;
  m_name = name;
  m_targetPath = folder + name;
  m_tempPath = m_isFile ? folder + name + kTempSuffix : folder + WithoutTrailingSlash(name) + kTempSuffix + L"\\";
}

// Checks the offer and looks for a leftover, but sends nothing. False refuses the offer; true with
// resumePossible set means that RequestResume can go on from m_startPosition, otherwise the
// transfer has to start afresh.
bool CZTTransfer::InitReceive(bool isFile, const std::wstring& receiveFolder, const Items& offer,
                              bool& resumePossible) {
  resumePossible = false;
  m_isFile = isFile;
  m_id = WStrToInt(Item(offer, L"id"));
  const std::wstring name = Item(offer, L"file_name");
  // The name comes from the peer and becomes part of a local path, so it is checked before
  // SetTarget builds one.
  if (!IsSafeTransferName(name, isFile)) {
    Log(L"offer " + IntToWStr(m_id) + L" refused: the name \"" + name + L"\" would leave the receive folder");
    return false;
  }
  if (!ReadSize(offer, L"file_size", m_totalSize)) {
    Log(L"offer " + IntToWStr(m_id) + L" refused: bad size \"" + Item(offer, L"file_size") + L"\"");
    return false;
  }
  m_offeredSource = Item(offer, L"source_file");
  m_sourcePath = m_offeredSource;
  SetTarget(receiveFolder, name);
  m_startPosition = 0;
  m_entries.clear();
  if (isFile) {
    if (!FileExists(m_tempPath)) return true;
    uint64_t present = 0;
    if (!GetFileSize(m_tempPath, present)) return false;
    // A leftover longer than the offer is from something else: start afresh beside it.
    if (present > m_totalSize) return true;
    m_startPosition = present;
    resumePossible = true;
    return true;
  }
  if (!IsDirectory(m_tempPath)) return true;
  uint64_t present = 0;
  // One more than the maximum is listed, so that a folder over the limit can be told from one that
  // just reaches it.
  if (!ListFolder(m_tempPath, true, kMaxListEntries + 1, m_entries, present)) {
    m_entries.clear();
    return false;
  }
  if (m_entries.size() > kMaxListEntries || present > m_totalSize) {
    m_entries.clear();
    return true;
  }
  m_startPosition = present;
  resumePossible = true;
  return true;
}

// Asks for everything from position 0. Clearing m_entries matters for DeletePartial too, which
// spares the names listed there.
void CZTTransfer::RequestFromStart() {
  // A fresh start never writes into a leftover that a later offer could still resume.
  const std::wstring temp = UniqueTargetName(m_tempPath);
  if (!temp.empty()) m_tempPath = temp;
  m_entries.clear();
  m_receivedNames.clear();
  m_startPosition = 0;
  CreateDirectories(m_receiveFolder);
  ZTKeyValueMessage message = Message(L"receive_file_data");
  message.Add(L"id", IntToWStr(m_id));
  message.Add(L"position", L"0");
  AddVersion31Items(message, nullptr);
  SendControl(message);
  m_started = true;
  m_startTick = GetTickCount();
}

// Goes on with the temporary file or folder InitReceive found. A file needs the position alone; a
// folder also lists its entries as f0, s0, f1, s1 and so on, from which the sender's
// ApplyExistingList works out what to skip.
void CZTTransfer::RequestResume() {
  CreateDirectories(m_receiveFolder);
  ZTKeyValueMessage message = Message(L"receive_file_data");
  message.Add(L"id", IntToWStr(m_id));
  message.Add(L"position", Number(m_startPosition));
  AddVersion31Items(message, nullptr);
  if (!m_entries.empty()) {
    message.Add(L"exist_count", Number(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
      message.Add(Indexed(L"f", i), m_entries[i].relativeName);
      message.Add(Indexed(L"s", i), Number(m_entries[i].size));
    }
  }
  SendControl(message);
  m_started = true;
  m_startTick = GetTickCount();
}

// Changes folder and name after the offer was taken in; the leftover found under the old name is
// not used, and the transfer starts at 0.
void CZTTransfer::ReceiveAs(const std::wstring& folder, const std::wstring& name) {
  SetTarget(folder, name);
  m_entries.clear();
  RequestFromStart();
}

int CZTTransfer::OnData(const Items& items, const std::string* data, uint64_t& newPosition) {
  return m_isFile ? ReceiveChunk(items, data, newPosition) : ReceiveFolderChunk(items, data, newPosition);
}

int CZTTransfer::ReceiveChunk(const Items& items, const std::string* data, uint64_t& newPosition) {
  const std::wstring idText = IntToWStr(m_id);
  if (!data) return Fail(L"receive_file_fail", idText, L"a data message without data");
  uint64_t position = 0, length = 0;
  if (!ReadSize(items, L"position", position) || !ReadSize(items, L"data_length", length))
    return Fail(L"receive_file_fail", idText, L"bad position or data_length");
  // The stated length has to match the bytes that really arrived, because WritePiece later reads
  // that many from the buffer.
  if (length != data->size())
    return Fail(L"receive_file_fail", idText,
                L"data_length " + Number(length) + L" but " + Number(data->size()) + L" bytes in the frame");
  // Subtracts instead of adding, since position + length could wrap. At position 90 of 100 a
  // length of 10 passes and 11 is refused.
  if (position > m_totalSize || length > m_totalSize - position)
    return Fail(L"receive_file_fail", idText, L"data beyond the offered size " + Number(m_totalSize));
  newPosition = position + length;
  const bool last = newPosition == m_totalSize;
  // The next chunk is asked for before this one is written, so that the write takes place while
  // the request travels: a write that then fails ends the transfer all the same.
  if (!last) {
    ZTKeyValueMessage message = Message(L"receive_file_data");
    message.Add(L"id", idText);
    message.Add(L"position", Number(newPosition));
    AddVersion31Items(message, &items);
    SendControl(message);
  }
  if (!WritePiece(m_tempPath, position, length, data->data(), last))
    return Fail(L"receive_file_fail", idText, L"cannot write " + m_tempPath + L" at " + Number(position));
  if (last) {
    // The handle was opened without delete sharing, so Windows would refuse the move while it is
    // open.
    CloseWriter();
    // The free name is chosen only now, since a file of that name may have appeared during the
    // transfer; m_targetPath then holds the name really used.
    const std::wstring target = UniqueTargetName(m_targetPath);
    if (target.empty() || !MoveFileW(m_tempPath.c_str(), target.c_str()))
      return Fail(L"receive_file_fail", idText, L"cannot move " + m_tempPath + L" to " + m_targetPath);
    m_targetPath = target;
    return kComplete;
  }
  return kMore;
}

int CZTTransfer::ReceiveFolderChunk(const Items& items, const std::string* data, uint64_t& newPosition) {
  const std::wstring idText = IntToWStr(m_id);
  uint64_t position = 0, length = 0, fileCount = 0;
  if (!ReadSize(items, L"position", position) || !ReadSize(items, L"data_length", length) ||
      !ReadSize(items, L"file_count", fileCount))
    return Fail(L"receive_file_fail", idText, L"bad position, data_length or file_count");
  if (position > m_totalSize || length > m_totalSize - position)
    return Fail(L"receive_file_fail", idText, L"data beyond the offered size " + Number(m_totalSize));
  newPosition = position + length;
  // data may be null here, unlike for a file: a folder of empty files and directories needs no
  // bytes.
  const uint64_t dataBytes = data ? data->size() : 0;
  if (length != dataBytes)
    return Fail(L"receive_file_fail", idText,
                L"data_length " + Number(length) + L" but " + Number(dataBytes) + L" bytes in the frame");
  if (fileCount > kMaxListEntries) return Fail(L"receive_file_fail", idText, L"too many pieces");

  struct Piece {
    std::wstring name;
    uint64_t offset;
    uint64_t count;
    bool end;
  };
  // Every piece is checked before anything is written, so that a bad message changes nothing.
  std::vector<Piece> pieces;
  // Starts with the last file of the previous message, whose further pieces come without a name.
  std::wstring current = m_currentEntryName;
  uint64_t sum = 0;
  for (uint64_t i = 0; i < fileCount; ++i) {
    Piece piece;
    if (!ReadSize(items, Indexed(L"p", i), piece.offset) || !ReadSize(items, Indexed(L"s", i), piece.count))
      return Fail(L"receive_file_fail", idText, L"bad piece " + Number(i));
    // sum never exceeds dataBytes, so the subtraction cannot wrap, however large the count a peer
    // sends.
    if (piece.count > dataBytes - sum)
      return Fail(L"receive_file_fail", idText, L"piece " + Number(i) + L" runs past the data");
    sum += piece.count;
    const std::wstring name = Item(items, Indexed(L"f", i));
    if (!name.empty()) current = name;
    if (!IsSafeRelativeName(current))
      return Fail(L"receive_file_fail", idText, L"piece name \"" + current + L"\" would leave the folder");
    if (piece.count > 0 && !current.empty() && current.back() == L'\\')
      return Fail(L"receive_file_fail", idText, L"bytes for the directory " + current);
    piece.name = current;
    // A piece without bytes is always complete, with or without an e item.
    piece.end = piece.count == 0 || Item(items, Indexed(L"e", i)) == L"1";
    pieces.push_back(std::move(piece));
  }
  if (sum != dataBytes) return Fail(L"receive_file_fail", idText, L"the pieces do not add up to the data");
  // Zero-size pieces do not move the position on: without a bound a peer could go on creating
  // empty files and folders for ever.
  size_t newNames = 0;
  for (const Piece& piece : pieces) newNames += m_receivedNames.count(piece.name) == 0;
  if (m_receivedNames.size() + newNames > kMaxListEntries)
    return Fail(L"receive_file_fail", idText, L"too many files and folders");

  const char* cursor = data ? data->data() : nullptr;
  for (const Piece& piece : pieces) {
    if (piece.name != m_currentEntryName) m_currentEntryName = piece.name;
    // Entered before the write, so that DeletePartial also removes what a failed write left
    // behind.
    m_receivedNames.insert(piece.name);
    if (!WritePiece(m_tempPath + piece.name, piece.offset, piece.count, cursor, piece.end))
      return Fail(L"receive_file_fail", idText, L"cannot write " + m_tempPath + piece.name);
    if (cursor) cursor += piece.count;
  }

  if (newPosition >= m_totalSize) {
    CloseWriter();
    // Every file is written: a folder that cannot take its name stays whole under the temporary
    // one. One that is gone with what it held is a failure.
    const std::wstring target = UniqueTargetName(m_targetPath);
    if (target.empty() || !MoveFileW(WithoutTrailingSlash(m_tempPath).c_str(), WithoutTrailingSlash(target).c_str())) {
      if (!IsDirectory(m_tempPath)) return Fail(L"receive_file_fail", idText, L"the folder " + m_tempPath + L" is gone");
      Log(L"transfer " + idText + L": cannot move " + m_tempPath + L" to " + m_targetPath + L", kept where it is");
      m_targetPath = m_tempPath;
    } else {
      m_targetPath = target;
    }
    return kComplete;
  }
  // Unlike for a file, the next request goes out after the pieces are written, and without the
  // version 3.1 items.
  ZTKeyValueMessage message = Message(L"receive_file_data");
  message.Add(L"id", idText);
  message.Add(L"position", Number(newPosition));
  SendControl(message);
  return kMore;
}

// Writes one piece by kind: bytes go to WriteFileAt, a path ending in a backslash becomes a
// directory, and what remains is an empty file or an empty last chunk.
bool CZTTransfer::WritePiece(const std::wstring& path, uint64_t offset, uint64_t count, const char* bytes, bool end) {
  if (count > 0) return WriteFileAt(path, offset, count, bytes, end);
  if (m_writer != INVALID_HANDLE_VALUE && m_writerPath == path) CloseWriter();
  // CreateDirectoryW makes a single level and fails when the directory exists. This relies on the
  // order of ListFolder, which names a folder before its contents, and on ApplyExistingList
  // leaving out the ones already here.
  if (!path.empty() && path.back() == L'\\') return CreateDirectoryW(path.c_str(), nullptr) != FALSE;
  // No bytes: a new empty file, or the end of one that already holds exactly what came before.
  // An existing file is never emptied, so a last empty chunk cannot wipe a resumed file.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return offset == 0 && WriteStringToFile(path, "", 0, false);
  uint64_t size = 0;
  // An empty chunk at 100 is accepted for a file of exactly 100 bytes and refused for one of 60.
  return GetFileSize(path, size) && size == offset;
}

bool CZTTransfer::WriteFileAt(const std::wstring& path, uint64_t offset, uint64_t count, const char* bytes,
                              bool end) {
  if (m_writer != INVALID_HANDLE_VALUE && m_writerPath != path) CloseWriter();
  if (m_writer == INVALID_HANDLE_VALUE) {
    // OPEN_ALWAYS opens an existing file without emptying it, as a resume needs. A missing file is
    // created with length 0, so a chunk at any later offset fails the test below.
    m_writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_writer == INVALID_HANDLE_VALUE) return false;
    m_writerPath = path;
  }
  LARGE_INTEGER length;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  // A chunk is taken only where it continues the temporary file exactly.
  if (!GetFileSizeEx(m_writer, &length) || static_cast<uint64_t>(length.QuadPart) != offset ||
      !SetFilePointerEx(m_writer, zero, nullptr, FILE_END)) {
    CloseWriter();
    return false;
  }
  DWORD written = 0;
  if (!WriteFile(m_writer, bytes, static_cast<DWORD>(count), &written, nullptr) || written != count) {
    CloseWriter();
    return false;
  }
  if (end) CloseWriter();
  return true;
}

// Removes what this transfer wrote. For a folder that is m_receivedNames without the entries
// present before a resume, and without the empty name that stands for the temporary folder itself.
void CZTTransfer::DeletePartial() {
  CloseWriter();
  if (m_isFile) {
    Log(L"delete temp file " + m_tempPath);
    DeleteFileW(m_tempPath.c_str());
    return;
  }
  for (const ZTTransferEntry& entry : m_entries) m_receivedNames.erase(entry.relativeName);
  m_receivedNames.erase(std::wstring());
  if (m_receivedNames.empty()) return;
  Log(L"delete received folder " + m_tempPath + *m_receivedNames.begin());
  // Reverse order: a directory's files go before the directory itself.
  for (auto name = m_receivedNames.rbegin(); name != m_receivedNames.rend(); ++name) {
    if (!IsSafeRelativeName(*name)) continue;
    const std::wstring path = m_tempPath + *name;
    // RemoveDirectoryW takes only empty directories, so one that holds anything not received here
    // stays.
    if (name->back() == L'\\')
      RemoveDirectoryW(path.c_str());
    else
      DeleteFileW(path.c_str());
  }
}

// ---- files and names ----

bool CZTTransfer::GetFileSize(const std::wstring& path, uint64_t& size) {
  // Takes the size from the directory entry, so the file need not be opened. A directory counts as
  // a failure.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // The size comes in two halves of 32 bits: high 1 and low 5 make 4294967301.
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
  return true;
}

// Lists a folder with names relative to root, which must end in a backslash. A limit of 0 means
// none. Reaching the limit also returns true, so a caller that cares has to look at the number of
// entries; total then covers only the files listed.
bool CZTTransfer::ListFolder(const std::wstring& root, bool withSubfolders, size_t limit,
                             std::deque<ZTTransferEntry>& entries, uint64_t& total) {
  total = 0;
  // The first entry, with an empty name, stands for the root. On the receiving side it becomes the
  // piece that creates the temporary folder.
  entries.push_back(ZTTransferEntry{});
  if (limit >= 1 && entries.size() >= limit) return true;
  std::vector<std::wstring> folders{root};
  while (!folders.empty()) {
    const std::wstring folder = folders.back();
    folders.pop_back();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;  // nothing inside
      return false;
    }
    do {
      const std::wstring name = data.cFileName;
      // Passes over "." and "..", which would otherwise lead the search in circles, and with them
      // every name that starts with a dot.
      if (name.empty() || name[0] == L'.') continue;
      ZTTransferEntry entry;
      std::wstring full;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!withSubfolders) continue;
        full = folder + name + L"\\";
        folders.push_back(full);
      } else {
        full = folder + name;
        entry.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) + data.nFileSizeLow;
        entry.isFile = true;
        total += entry.size;
      }
      entry.relativeName = full.substr(root.size());
      entries.push_back(std::move(entry));
      if (limit > 0 && entries.size() >= limit) {
        FindClose(find);
        return true;
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  return true;
}

std::wstring CZTTransfer::UniqueTargetName(const std::wstring& path) {
  if (!FileExists(path)) return path;
  std::wstring stem, tail;
  if (!path.empty() && path.back() == L'\\') {
    stem = path.substr(0, path.size() - 1) + L" (";
    tail = L")\\";
  } else {
    const size_t slash = path.rfind(L'\\');
    const size_t dot = path.rfind(L'.');
    // A dot counts as the start of an extension only after the last backslash: D:\v1.2\readme
    // becomes D:\v1.2\readme (1), with the folder name untouched.
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) {
      stem = path.substr(0, dot) + L" (";
      tail = L")" + path.substr(dot);
    } else {
      stem = path + L" (";
      tail = L")";
    }
  }
  for (int n = 1; n <= kMaxCloneNumber; ++n) {
    std::wstring candidate = stem + std::to_wstring(n) + tail;
    if (!FileExists(candidate)) return candidate;
  }
  return std::wstring();
}

// ---- messages ----

ZTKeyValueMessage CZTTransfer::Message(const wchar_t* command) const { return ZTKeyValueMessage(command); }

void CZTTransfer::AddVersion31Items(ZTKeyValueMessage& message, const Items* echo) const {
  if (!m_peer.IsVersion31()) return;
  // Within a running transfer the peer gets its own four items back; only the first request, which
  // has nothing to echo, is filled from the members.
  if (echo) {
    for (const wchar_t* key : {L"file_name", L"file_size", L"source_file", L"target_file"})
      message.Add(key, Item(*echo, key));
    return;
  }
  message.Add(L"file_name", m_name);
  message.Add(L"file_size", Number(m_totalSize));
  message.Add(L"source_file", m_offeredSource);
  message.Add(L"target_file", m_targetPath);
}

// Always returns kFailed, so that callers can log, tell the peer and leave in one statement.
int CZTTransfer::Fail(const wchar_t* command, const std::wstring& idText, const std::wstring& why) {
  Log(L"transfer " + IntToWStr(m_id) + L" failed: " + why);
  ZTKeyValueMessage message = Message(command);
  message.Add(L"id", idText);
  SendControl(message);
  return kFailed;
}

void CZTTransfer::SendControl(const ZTKeyValueMessage& message) {
  CZTJingleSocket* socket = m_chatSocket;
  // Without a socket a control message is dropped silently, whereas SendData reports it, since
  // lost bytes must end the transfer.
  if (!socket) return;
  Log(L"==> " + message.ToLogText());
  const std::string bytes = message.ToBytes();
  socket->SendFrame(bytes.data(), static_cast<int>(bytes.size()));
}

bool CZTTransfer::SendData(const ZTKeyValueMessage& message, const std::string& bytes) {
  CZTJingleSocket* socket = m_chatSocket;
  if (!socket) return false;
  Log(L"==> " + message.ToLogText() + L" data:");
  std::wstring text = message.GetText();
  text += GetItemSeparator();
  text += L"data:";
  const std::string head = ZTKeyValueMessage::Utf16LEFromText(text);
  // The count covers the text and the bytes but not itself, and goes out lowest byte first: 200
  // bytes of text and 1000 of data make 1200, sent as B0 04 00 00.
  const uint32_t count = static_cast<uint32_t>(head.size() + bytes.size());
  std::string frame;
  frame.reserve(ZTKeyValueMessage::kFrameHeaderBytes + head.size());
  for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((count >> shift) & 0xFF);
  frame += head;
  // Count and text in one piece, then the bytes straight from the read buffer: all sends happen
  // on this thread, so no other frame can come between them.
  if (!socket->AppendSendData(frame.data(), static_cast<int>(frame.size())) ||
      !socket->AppendSendData(bytes.data(), static_cast<int>(bytes.size()))) {
    Log(L"transfer " + IntToWStr(m_id) + L": the chat stream did not take the data frame");
    return false;
  }
  socket->FlushSend();
  return true;
}

void CZTTransfer::Log(const std::wstring& text) const { WriteLog(text, m_peer.GetLogTag()); }

// May be called with nothing open. Handle and path are reset together, so that a set path always
// belongs to an open handle.
void CZTTransfer::CloseReader() {
  if (m_reader != INVALID_HANDLE_VALUE) CloseHandle(m_reader);
  m_reader = INVALID_HANDLE_VALUE;
  m_readerPath.clear();
}

void CZTTransfer::CloseWriter() {
  if (m_writer != INVALID_HANDLE_VALUE) CloseHandle(m_writer);
  m_writer = INVALID_HANDLE_VALUE;
  m_writerPath.clear();
}

// The text message of the peer protocol and of the chat streams: items "key:value" joined by the
// process-wide one-character separator (NUL, see GetItemSeparator), the first item "header:" and
// the command. On the wire the text travels as its UTF-16LE code units without terminator: one
// datagram per message, or on a stream one frame of a 32-bit little-endian byte count and the
// body. A body may end in an item "data:" followed by raw bytes (file data), counted in the frame.
//
// Reading follows ParseMessageItems: the first occurrence of a key counts, an item without ':'
// ends the items, doubled separators are skipped. Values never contain the separator: Add drops
// it, so that no text can smuggle items into a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

class ZTKeyValueMessage {
 public:
  // The largest frame body ParseFrame accepts: the biggest file chunk a chat stream carries
  // (256 KiB) with room for its items.
  static constexpr size_t kMaxFrameBodyBytes = 1024 * 1024;
  static constexpr size_t kFrameHeaderBytes = 4;

  ZTKeyValueMessage() = default;
  // A message whose first item is "header:" + command.
  explicit ZTKeyValueMessage(const std::wstring& command);

  // Appends one item "key:value".
  ZTKeyValueMessage& Add(const std::wstring& key, const std::wstring& value);
  ZTKeyValueMessage& AddNumber(const std::wstring& key, long long value);
  // Appends items already written as text, each preceded by the separator (as
  // ZTOperateInfo::ToItems writes them).
  ZTKeyValueMessage& AppendItems(const std::wstring& items);
  // Raw bytes sent after a last item "data:" (stream frames only).
  void SetData(const std::string& bytes);

  // Parses the body of one datagram or frame. False, with the reason in error, when the body
  // has an odd byte count before any "data:" item, or no first item "header:" with a command.
  bool Parse(const unsigned char* bytes, size_t length, std::wstring* error = nullptr);
  bool ParseText(const std::wstring& text, std::wstring* error = nullptr);

  enum class FrameStatus { kComplete, kIncomplete, kBad };
  // Parses the first frame of a byte stream. kComplete sets consumed to the frame's whole size;
  // kIncomplete means more bytes are needed; kBad (with the reason) a count above maxBodyBytes or
  // a body that does not parse: the stream cannot be resynchronised.
  FrameStatus ParseFrame(const unsigned char* bytes, size_t length, size_t& consumed, std::wstring* error = nullptr,
                         size_t maxBodyBytes = kMaxFrameBodyBytes);

  const std::wstring& GetCommand() const { return m_command; }
  bool Has(const std::wstring& key) const { return m_items.count(key) != 0; }
  // The value of the key, empty when it is missing.
  std::wstring Get(const std::wstring& key) const;
  // The value of the first of the keys present: for items that peers spell in more than one way.
  std::wstring GetAny(std::initializer_list<const wchar_t*> keys) const;
  // The value as a decimal number within [min, max]; false (out unchanged) when it is missing or
  // is not such a number.
  bool GetNumber(const std::wstring& key, long long min, long long max, long long& out) const;
  const std::map<std::wstring, std::wstring>& GetItems() const { return m_items; }
  bool HasData() const { return m_hasData; }
  const std::string& GetData() const { return m_data; }

  // The items as text, without the data.
  const std::wstring& GetText() const { return m_text; }
  // The body: UTF-16LE of the text, and with data the separator, "data:" and the raw bytes.
  std::string ToBytes() const;
  // One stream frame: the body's byte count (32-bit little-endian), then the body.
  std::string ToFrame() const;
  // The text with every separator shown as a blank and every secret masked, for log lines.
  std::wstring ToLogText() const;
  static std::wstring LogTextOf(const std::wstring& messageText);

  // UTF-16LE code units of a text, without terminator.
  static std::string Utf16LEFromText(const std::wstring& text);
  // A whole decimal number (one leading '-' allowed) within [min, max].
  static bool ParseNumber(const std::wstring& text, long long min, long long max, long long& out);
  // The text without separator characters.
  static std::wstring WithoutSeparator(const std::wstring& text);

 private:
  std::wstring m_text;
  std::wstring m_command;
  std::map<std::wstring, std::wstring> m_items;
  bool m_hasData = false;
  std::string m_data;
};

// The program's log: UTF-16LE daily files in the "log" folder beside the program, one line per
// call as the local time "%02d:%02d:%02d.%03d", two blanks, the text and CR LF.
//
// Lines without a category go to "log\YYYYMMDD.log", lines of a category to a daily file of their
// own, "log\YYYYMMDD_<category>.log"; the hourly flag adds "_HH" for the hour. Lines written
// before Start are kept in memory and written at Start. Writing never fails towards the caller and
// is safe from any thread.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "windows.h"

class CZTLog {
 public:
  // Lines kept before Start; later ones are counted and reported when the log starts.
  static constexpr size_t kMaxPendingLines = 10000;

  static CZTLog& GetInstance();

  CZTLog() = default;
  CZTLog(const CZTLog&) = delete;
  CZTLog& operator=(const CZTLog&) = delete;

  // Starts file logging in the program folder's "log" folder when [Log] enable is on.
  void Start();
  // Starts file logging in folder (a trailing backslash is added); with enabled false the kept
  // lines are dropped and nothing is written.
  void Start(const std::wstring& folder, bool enabled);
  bool IsStarted();

  void Write(const std::wstring& text, const std::wstring& category = std::wstring(),
             bool hourly = false);

  // The file a line of that category and time goes to (folder included).
  std::wstring GetFilePath(const std::wstring& category, bool hourly, const SYSTEMTIME& time);

  // The transport's debug trace is written only while this marker file exists.
  static const wchar_t* const kDebugMarkerPath;
  static bool IsDebugTraceOn();

 private:
  struct Line {
    SYSTEMTIME time;
    std::wstring text;
    std::wstring category;
    bool hourly;
  };
  void WriteLine(const Line& line);

  std::mutex m_lock;
  bool m_started = false;
  bool m_enabled = true;
  std::wstring m_folder;
  std::vector<Line> m_pending;
  size_t m_droppedLines = 0;
};

// One line to the log under a tag (none or empty: the main daily file).
void WriteLog(const std::wstring& text, const wchar_t* tag = nullptr, bool hourly = false);
void WriteLog(const std::wstring& text, const std::wstring& tag, bool hourly = false);
// The same for a zero-terminated text.
void WriteLogText(const wchar_t* text, const wchar_t* tag = nullptr, bool hourly = false);
// A transport debug line: written only while the debug marker file exists.
void WriteDebugLog(const std::wstring& text, const wchar_t* tag = nullptr);

// What a log line shows in place of a password, key or token: never the value, nor its length.
std::wstring MaskSecret(const std::wstring& secret);
// The text with the value of every "name=value" parameter of the given names masked, so that a
// request line can be logged ("pwd=****&x=1").
std::wstring MaskUrlParameters(const std::wstring& text, std::initializer_list<const wchar_t*> names);
// The text with the value of every secret it names masked (kSecretNames, compared without case,
// whole names only): in a query or form body ("PassWord=x&"), in JSON ("usertoken":"x"), and in
// the key:value items of peer messages ("pwd:x "). For whole requests and replies on their way
// into a log.
std::wstring MaskSecrets(const std::wstring& text);
extern const wchar_t* const kSecretNames[];

/*
 * Builds two texts from an error code: the system's description alone, and the exception's message
 * with the caller's text in front of it. Each constructor ends in createMessage(), which fills
 * both.
 */
#include "viewer/core/SystemException.h"

#include <vector>

#include "viewer/core/system_error_text.h"
#include "windows.h"

SystemException::SystemException() { createMessage(nullptr, static_cast<int>(GetLastError())); }

SystemException::SystemException(const wchar_t* userText) {
  // The code is fetched before createMessage() makes calls that could overwrite it.
  createMessage(userText, static_cast<int>(GetLastError()));
}

SystemException::SystemException(int errorCode) { createMessage(nullptr, errorCode); }

SystemException::SystemException(const wchar_t* userText, int errorCode) { createMessage(userText, errorCode); }

void SystemException::createMessage(const wchar_t* userText, int errorCode) {
  m_errorCode = errorCode;
  // Code 0 has no description to look up, so both texts are the caller's or the fixed sentence.
  if (errorCode == 0) {
    const wchar_t* text = (userText && *userText)
                              ? userText
                              : L"Thrown a system exception but the program cannot identify the corresponding "
                                L"system error.";
    m_message.setString(text);
    m_systemMessage.setString(text);
    return;
  }

  StringStorage systemText;
  bool found = system_error_text::lookup(static_cast<DWORD>(errorCode), 10240, &systemText);
  if (found) {
    static const wchar_t kBreaks[] = {L'\n', L'\r', L'\t'};
    // Line breaks go first, since a full stop is often followed by one: "Access is denied.\r\n"
    // becomes "Access is denied (error code 5)".
    systemText.removeChars(kBreaks, 3);
    if (systemText.endsWith(L'.')) systemText.remove(systemText.getLength() - 1, 1);
    m_systemMessage.format(L"%s (error code %d)", systemText.getString(), errorCode);
  } else {
    m_systemMessage.format(L"Error code %d", errorCode);
  }
  if (userText) {
    m_message.format(L"%s (system error: %s)", userText, m_systemMessage.getString());
  } else {
    m_message = m_systemMessage;
  }
}

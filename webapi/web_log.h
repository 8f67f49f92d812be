// The log line of the web API client (tag "web").
#pragma once

#include <string>

void WebLog(const std::wstring& text);

// The text with the values of the personal fields of a contact (names, mobile and fixed phone
// numbers, e-mail, the query content of a mobile search) masked, in JSON ("contactname":"x")
// and in query or form text (realName=x&): for CRM posts and replies on their way into a log.
std::wstring MaskContactData(const std::wstring& text);

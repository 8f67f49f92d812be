// The web replies of the agent's sign-in, read into the agent's profile: the login reply, the
// agent settings and the service types. Every item is outside input: a short or malformed reply
// is refused as a whole, never read past its end.
#pragma once

#include <string>
#include <vector>

#include "session/CZTClient.h"
#include "session/CZTNotifyDatabase.h"
#include "webapi/web_text.h"

// The login reply has at least this many items; fewer is a failed sign-in.
constexpr size_t kLoginReplyItems = 16;
// The settings reply has more than this many items.
constexpr size_t kSettingsReplyMinItems = 20;

// Fills company, identity, names, service counts, picture, rank and permission flags 7 and 0.
// False (nothing changed) for a reply of fewer than kLoginReplyItems items.
bool ReadLoginReply(const ZTWebItems& items, CZTClient& profile);

// Fills the permission flags of the settings, the CRM-mode byte and the five CRM texts; notice
// receives the decoded announcement the server asks to show, or stays empty. False (nothing
// changed) for a reply of kSettingsReplyMinItems items or fewer.
bool ReadSupportSetting(const ZTWebItems& items, CZTClient& profile, std::wstring& notice);

// Adds the service types ("id,base64 name,price") to services, kept sorted by price with equal
// prices in their arrival order; items not of three parts are skipped and counted.
size_t ReadServiceList(const ZTWebItems& items, std::vector<ZTServiceChargeInfo>& services);

// Small text helpers of the XMPP client: user-name prefixes and the time texts of room history.
#pragma once

#include <string>

// "kf_abc" -> "abc": the part after the first "_" when that "_" stands at index 5 or lower;
// otherwise the whole name.
std::string StripIMPrefix(const std::string& userName);

// "2019-03-04 05:06:07" (any single non-digit separators), taken as local time, as the UTC
// stamp "2019-03-03T21:06:07.000000Z" that a room's history request wants; empty when the text
// does not hold six numbers.
std::string LocalTimeToUtcStamp(const std::wstring& localTime);

// A delayed-delivery stamp "2019-03-03T21:06:07.123Z" as local "2019-03-04 05:06:07"; a stamp
// without "Z" keeps its date and time as they are, one without "T" is returned unchanged.
std::string DelayStampToLocalText(const std::string& stamp);

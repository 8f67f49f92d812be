// The control messages of the IM service: messages without a body whose custom content is a JSON
// object {"type": ..., "content": {...}}. They tell the agent client about its queue ("queue"),
// the state of a visitor's service ("service_control") and a visitor's appraisal ("eva_result").
//
// The text comes from the network; the parser never trusts it and, for anything it cannot hand
// on, gives the one log line that says why.
#pragma once

#include <json/json.h>

#include <string>

struct ZTIMControlMessage {
  enum Kind { kMalformed, kUnknown, kQueue, kServiceControl, kAppraisal };

  Kind kind = kMalformed;
  // The members of "content" as texts (numbers in decimal; anything else empty).
  std::wstring username;
  std::wstring operation;
  std::wstring result;
  std::wstring message;
  // Set when the message is dropped: the line to log.
  std::wstring logLine;

  bool Usable() const { return logLine.empty(); }
};

// Parses the custom text of a control message. A message of a known type whose content does not
// serve that type comes back with its kind and a log line.
ZTIMControlMessage ParseIMControlMessage(const std::string& text);

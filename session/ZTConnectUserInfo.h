// What a connect request knows of the customer before the session opens.
#pragma once

#include <map>
#include <string>

struct ZTConnectUserInfo {
  std::wstring sessionid;   // the session-request id
  std::wstring token;
  std::wstring customInfo;  // "id:text" for integrations that tag sessions
  std::wstring ticketId;
  bool showchat = true;
  bool autoConnect = false;
  // A start link's connect: the customer's program asks for its connect password.
  bool applyByPassword = false;
  // A waiting customer that no colleague dispatched to this agent.
  bool notDispatched = false;
  // What a waiting customer told of itself while it queued.
  std::wstring problemId, problemType, problem;
  std::wstring customCompanyId;

  // The customer's record of the service session, filled in by the chat and after-service
  // windows and sent to the web API when the agent saves it.
  std::wstring startTime, endTime;
  std::wstring companyId, companyName, computerName, contactPerson, contactPhone, telephone, email;
  std::wstring userCrmId, companyCrmId;
  std::wstring ptId, ptChildId, ptThird;
  // The names of the three problem-type levels the chat window's form chose.
  std::wstring ptName, ptChildName, ptThirdName;
  std::wstring problemDesc, problemSolution;
  bool chatRecord = false, remote = false, fileTransfer = false;
  // Transferred files: name and whether it arrived.
  std::map<std::wstring, bool> files;
  // The agent may see the contact person and phone.
  bool contactVisible = false;
};

// The customer's CRM server as webapisvc plays it: companies with their contact persons, kept
// while the server runs, answering the JSON posts of the contact lists on "<prefix>/companyinfo"
// (get, querycompany, querycontact, querymobile) and "<prefix>/contact" (a new contact gets the
// next contact id, a known one is updated).
//
// Scenario member "crm":
//   {"prefix":"/crm/api", "next_cid":1000,
//    "companies":{"12":{"companyname":"...","contactor":[{"cid":"1","crealname":"...",
//                       "cmobile":"...","cremark":"..."}]}}}
// Replies are written as the CRM server does: non-ASCII characters as "\uXXXX" escapes.
#pragma once

#include <json/json.h>

#include <map>
#include <mutex>
#include <string>

namespace webapisvc {

class CrmStore {
 public:
  // Replaces the data by the scenario's "crm" member (none: no CRM is played).
  void Load(const Json::Value& crm);
  // True when the path is one of the CRM's; reply then holds the answer.
  bool Answer(const std::string& path, const std::string& body, std::string& reply);

 private:
  Json::Value CompanyInfo(const Json::Value& request) const;
  Json::Value SaveContact(const Json::Value& request);

  std::mutex lock_;
  bool enabled_ = false;
  std::string prefix_;
  long nextCid_ = 1000;
  Json::Value companies_{Json::objectValue};
};

}  // namespace webapisvc

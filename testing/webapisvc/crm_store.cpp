/*
 * Plays a small CRM in memory: a scenario supplies the companies, and each JSON post is parsed,
 * passed to the lookup or to the saving of a contact, and answered in JSON. Both public methods
 * hold one mutex for their whole run; the two handlers take no lock and rely on that. Saved
 * contacts last until the next Load replaces the companies.
 */
#include "crm_store.h"

#include <memory>
#include <sstream>
#include <vector>

namespace webapisvc {
namespace {

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) {
    // Empty parts are dropped, so "15,,99" gives two ids.
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// A missing or non-string value does not match. An empty text is found in any string, so an empty
// query hits whatever has the field.
bool Contains(const Json::Value& value, const std::string& text) {
  return value.isString() && value.asString().find(text) != std::string::npos;
}

std::string Write(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = false;  // non-ASCII as \u escapes
  return Json::writeString(builder, value);
}

}  // namespace

void CrmStore::Load(const Json::Value& crm) {
  std::lock_guard<std::mutex> guard(lock_);
  enabled_ = crm.isObject();
  prefix_ = enabled_ ? crm.get("prefix", "/crm/api").asString() : std::string();
  nextCid_ = enabled_ ? crm.get("next_cid", 1000).asInt64() : 1000;
  companies_ = enabled_ && crm["companies"].isObject() ? crm["companies"] : Json::Value(Json::objectValue);
}

bool CrmStore::Answer(const std::string& path, const std::string& body, std::string& reply) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!enabled_) return false;
  const bool info = path == prefix_ + "/companyinfo";
  const bool contact = path == prefix_ + "/contact";
  if (!info && !contact) return false;
  Json::Value request;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // JSON that is not an object is refused as well, since the handlers read the request by member
  // name.
  if (!reader->parse(body.data(), body.data() + body.size(), &request, &errors) || !request.isObject()) {
    reply = Write(Json::Value("bad request"));
    return true;
  }
  reply = Write(info ? CompanyInfo(request) : SaveContact(request));
  return true;
}

Json::Value CrmStore::CompanyInfo(const Json::Value& request) const {
  Json::Value out(Json::objectValue);
  const std::string type = request.get("type", "").asString();
  if (type == "get") {
    for (const std::string& id : SplitCommas(request.get("companyid", "").asString())) {
      // Unknown ids are left out without an error: "15,99" with only 15 known gives an object with
      // one member.
      if (companies_.isMember(id)) out[id] = companies_[id];
    }
    return out;
  }
  const std::string text = request.get("querycontent", "").asString();
  for (const std::string& id : companies_.getMemberNames()) {
    const Json::Value& company = companies_[id];
    bool hit = false;
    if (type == "querycompany") hit = Contains(company["company"]["companyname"], text);
    for (const Json::Value& person : company["contactor"]) {
      if (type == "querycontact") hit = hit || Contains(person["crealname"], text);
      if (type == "querymobile") hit = hit || Contains(person["cmobile"], text);
    }
    if (hit) out[id] = company;
  }
  return out;
}

Json::Value CrmStore::SaveContact(const Json::Value& request) {
  Json::Value out(Json::objectValue);
  const std::string companyId = request.get("companyid", "").asString();
  if (!companies_.isMember(companyId)) {
    out["error"] = "no such company";
    return out;
  }
  // A reference into the store, so that what is changed through it is kept.
  Json::Value& contactors = companies_[companyId]["contactor"];
  if (!contactors.isArray()) contactors = Json::Value(Json::arrayValue);
  std::string cid = request.get("cid", "").asString();
  Json::Value* person = nullptr;
  for (Json::Value& existing : contactors) {
    // An empty cid matches no one, even a stored person without a cid, and so leads to a new
    // contact.
    if (!cid.empty() && existing.get("cid", "").asString() == cid) person = &existing;
  }
  if (!person) {
    // Only an empty cid uses up a number; an unknown one that was sent is added under that id.
    if (cid.empty()) cid = std::to_string(nextCid_++);
    Json::Value added(Json::objectValue);
    added["cid"] = cid;
    // Points at the element inside the array, not at the local value, so the fields set below
    // reach the store.
    person = &contactors.append(added);
  }
  (*person)["crealname"] = request.get("contactname", "").asString();
  (*person)["cmobile"] = request.get("contactmobile", "").asString();
  (*person)["cremark"] = request.get("contactremark", "").asString();
  out["cid"] = cid;
  return out;
}

}  // namespace webapisvc

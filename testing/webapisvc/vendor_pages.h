// The vendor's web pages that webapisvc serves when no scenario route answers a path: the
// after-service page, the service records, the company details, the knowledge smart query, the
// dispatch window's visit task page, the visitor's browsing trail with its auto-login
// step, and the pages of a customer company's own CRM (bind and external). Their script makes
// the page calls of the browser host (window.vistamere.call) and of the embedded browser
// (window.external). Texts from the query are shown by the pages' script as text, never as markup.
#pragma once

#include <map>
#include <string>

namespace webapisvc {

struct PageReply {
  int status = 200;
  std::string body;
  std::string location;  // a redirect's target
};

// query: the decoded query items. pageToken: when not empty, the PassPhrase the pages that take
// one must bring. host: the Host header of the request. False for a path that is no page.
bool VendorPage(const std::string& path, const std::multimap<std::string, std::string>& query,
                const std::string& pageToken, const std::string& host, PageReply& reply);

}  // namespace webapisvc

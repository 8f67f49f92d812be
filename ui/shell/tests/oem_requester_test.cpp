// The OEM branding's web side against the web API stand-in: the vendor's items, asked for through
// the process-wide OEM object, reach it as keys and values; a failed request changes nothing, and
// without a requester nothing is asked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "foundation/CZTOEM.h"
#include "testing/WebApiServer.h"
#include "testing/support.h"
#include "ui/shell/ZTOEMWebRequester.h"
#include "webapi/CZTInteractToWeb.h"

namespace {

using namespace std::chrono_literals;

TEST(OEMWebRequester, TheVendorsItemsReachTheOEMObjectAndAFailureChangesNothing) {
  testing_support::WebApiServer server(std::string(std::getenv("AGENTDESK_DRIVE_ROOT")) + "/oem-web");
  ASSERT_TRUE(server.Start(R"({"routes":[{"path":"/vmt2016/ztapi/GetOEM.php",
      "reply":"APIResult;00;full_product_name=Brand Desk;logo=a=b.png;without equals;=no key;"}]})"));
  const std::string host = server.host();
  CZTInteractToWeb web(std::wstring(host.begin(), host.end()), true);
  ASSERT_TRUE(web.Start());
  CZTOEM& oem = CZTOEM::GetInstance();
  EXPECT_FALSE(oem.RequestWebItems(L"7001", L"2013-01-01 00:00:00")) << "no requester yet";

  ZTOEMWebRequester requester(&web);
  oem.SetRequester(&requester);
  const auto arrived = [&](const wchar_t* key, const wchar_t* value) {
    return testing_support::WaitFor(
        [&] {
          web.ProcessResults();
          return oem.GetValue(key, L"", true) == value;
        },
        10s);
  };
  ASSERT_TRUE(oem.RequestWebItems(L"7001", L"2013-01-01 00:00:00"));
  ASSERT_TRUE(arrived(L"full_product_name", L"Brand Desk"));
  EXPECT_EQ(oem.GetValue(L"logo", L"", true), L"a=b.png") << "split at the first equals sign";
  EXPECT_EQ(oem.GetValue(L"without equals", L"-", true), L"-");
  EXPECT_EQ(oem.GetValue(L"", L"-", true), L"-");
  ASSERT_FALSE(server.Requests().empty());
  const std::string query = server.Requests().back()["query"].asString();
  EXPECT_NE(query.find("VendorID=7001"), std::string::npos) << query;

  // A refused request leaves the items as they were.
  ASSERT_TRUE(server.SetScenario(R"({"routes":[{"path":"/vmt2016/ztapi/GetOEM.php","reply":"APIResult;01;no;"}]})"));
  server.ClearRequests();
  ASSERT_TRUE(oem.RequestWebItems(L"7001", L"2013-01-01 00:00:00"));
  ASSERT_TRUE(server.WaitForRequests(1));
  for (int i = 0; i < 50; ++i) web.ProcessResults();
  EXPECT_EQ(oem.GetValue(L"full_product_name", L"", true), L"Brand Desk");

  oem.SetRequester(nullptr);
  EXPECT_FALSE(oem.RequestWebItems(L"7001", L""));
  oem.SetWebItems({});
  web.Stop();
}

}  // namespace

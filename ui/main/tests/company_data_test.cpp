// The company and contact data as the servers exchange it: the CRM bodies byte for byte, and
// the CRM and vendor replies read into records, with their bad forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/encoding_helpers.h"
#include "foundation/string_helpers.h"
#include "ui/main/ZTCompanyData.h"

namespace {

using namespace ztcompany;

// Each row compares a whole body, so the order of the members, the absence of blanks and the
// escaping are all fixed here, not just the values.
TEST(CompanyDataTest, BodiesAreTheExactBytesWithTextsEscaped) {
  // The bodies are built while the table is initialised, so the loop below only compares; name
  // tells which row failed.
  struct Case {
    const char* name;
    std::wstring body;
    std::wstring golden;
  } cases[] = {
      {"get of two ids", CrmGetBody({L"12", L"15"}), LR"({"companyid":"12,15","type":"get"})"},
      {"get of one id has no comma", CrmGetBody({L"12"}), LR"({"companyid":"12","type":"get"})"},
      {"get of no id is not sent", CrmGetBody({}), L""},
      {"company query", CrmQueryBody(QueryWord(0), L"星河"), LR"({"type":"querycompany","querycontent":"星河"})"},
      {"contact query", CrmQueryBody(QueryWord(2), L"王"), LR"({"type":"querycontact","querycontent":"王"})"},
      {"mobile query", CrmQueryBody(QueryWord(3), L"138"), LR"({"type":"querymobile","querycontent":"138"})"},
      {"a quotation mark and a reverse solidus stay inside the string",
       CrmQueryBody(L"querycompany", L"a\"b\\c\n"), LR"({"type":"querycompany","querycontent":"a\"b\\c\n"})"},
      {"an id cannot end the string", CrmGetBody({L"1\",\"type\":\"x"}), LR"({"companyid":"1\",\"type\":\"x","type":"get"})"},
      {"new contact", CrmContactBody(L"12", L"王先生", L"", L"13800000000"),
       LR"({"companyid":"12","contactname":"王先生","cid":"","contactmobile":"13800000000","contactremark":"","uniquenumber":""})"},
      {"known contact", CrmContactBody(L"12", L"Ann", L"77", L"1\x01"),
       LR"({"companyid":"12","contactname":"Ann","cid":"77","contactmobile":"1\u0001","contactremark":"","uniquenumber":""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body, c.golden) << c.name;
  // Only some numbers have a query word: 0, 2 and 3 give one in the table above, while 1 and 4
  // give a null pointer that a caller has to check for.
  EXPECT_EQ(QueryWord(1), nullptr);
  EXPECT_EQ(QueryWord(4), nullptr);
  // The vendor's company id list for the contacts of a page.
  std::wstring list = kGetOpen;
  // A list that holds nothing but its opening text counts as having no ids, which is why HasIds
  // needs that opening text to compare with.
  EXPECT_FALSE(HasIds(list, kGetOpen));
  // AppendId sets the comma between ids itself: 501 and then 502 become "501,502", with none
  // before the first or after the last.
  AppendId(list, L"501");
  AppendId(list, L"502");
  EXPECT_TRUE(HasIds(list, kGetOpen));
  EXPECT_EQ(CloseList(list, kVendorIdsClose), LR"({"companyid":"501,502"})");
}

TEST(CompanyDataTest, CrmRepliesReadInNameOrderWithAbsentMembersEmpty) {
  // "\u" escapes have already become UTF-8 when a reply reaches the readers.
  const std::string reply =
      "{\"9\":{\"company\":{\"companyname\":\"\xe6\x98\x9f\xe6\xb2\xb3\"},"
      "\"contactor\":[{\"cid\":\"1\",\"crealname\":\"Ann\",\"cmobile\":\"138\",\"cremark\":\"r\"},"
      "{\"cid\":\"2\",\"crealname\":\"Bo\",\"cmobile\":7}]},"
      "\"10\":{\"contactor\":\"none\"},\"11\":5}";
  std::vector<CrmCompany> companies;
  ASSERT_TRUE(ReadCrmCompanies(reply, companies));
  // Each member of the reply gives a record, even "11", whose value is the number 5 and not an
  // object.
  ASSERT_EQ(companies.size(), 3u);
  EXPECT_EQ(companies[0].crmId, L"10");  // byte order: "10" before "9"
  EXPECT_EQ(companies[0].name, L"");
  // The contactor member of "10" is a string where an array is expected, so it reads as no
  // contacts and does not fail the reply.
  EXPECT_TRUE(companies[0].contactors.empty());
  EXPECT_EQ(companies[1].crmId, L"11");
  EXPECT_EQ(companies[2].name, L"星河");
  ASSERT_EQ(companies[2].contactors.size(), 2u);
  // The count covers the members present, not those that could be read: Bo has cid, crealname and
  // cmobile, so 3, although his numeric cmobile leaves mobile empty.
  EXPECT_EQ(companies[2].contactors[0].members, 4u);
  EXPECT_EQ(companies[2].contactors[0].remark, L"r");
  EXPECT_EQ(companies[2].contactors[1].members, 3u);
  EXPECT_EQ(companies[2].contactors[1].mobile, L"");  // a number is no string

  struct Bad {
    const char* name;
    std::string reply;
  } bad[] = {{"empty", ""}, {"array", "[1,2]"}, {"cut", "{\"1\":{"}, {"text", "APIResult;00;"},
             {"broken UTF-8 inside a string is still text", "{\"1\":{\"company\":{\"companyname\":\"\xff\xfe\"}}}"}};
  for (const Bad& b : bad) {
    std::vector<CrmCompany> none;
    const bool read = ReadCrmCompanies(b.reply, none);
    // Either result is accepted for a row, but each has its rule: a reply that reads gives exactly
    // one record, and a refused one leaves the vector empty.
    if (read) {
      ASSERT_EQ(none.size(), 1u) << b.name;
    } else {
      EXPECT_TRUE(none.empty()) << b.name;
    }
  }
  std::wstring cid;
  EXPECT_TRUE(ReadCrmAddedContact("{\"cid\":\"1001\"}", cid));
  EXPECT_EQ(cid, L"1001");
  EXPECT_FALSE(ReadCrmAddedContact("nothing", cid));
}

TEST(CompanyDataTest, VendorItemsDecodeBase64NamesAndNotes) {
  // Only the names and the notes are base64; the keys, the due time and the phone number stand in
  // the reply as plain text.
  const std::wstring item = L"{\"502\":{\"companyName\":\"" + WStrToBase64(L"东方电子") +
                            L"\",\"DueTime\":\"2027-06-30\",\"custInfo\":[{\"cId\":\"7\",\"realName\":\"" +
                            WStrToBase64(L"赵先生") +
                            L"\",\"phoneNumber\":\"13900000000\",\"uniqueidInfo\":[[\"100000003\",\"" +
                            WStrToBase64(L"前台") + L"\"],[\"100000004\",\"\"],[\"\",\"eA==\"],\"x\"]}]},"
                            L"\"501\":{\"custInfo\":{}}}";
  std::vector<VendorCompany> companies;
  ASSERT_TRUE(ReadVendorCompanies(item, companies));
  ASSERT_EQ(companies.size(), 2u);
  // The reply names "502" first, yet "501" comes out first: the records follow the order of the
  // keys, not of the text.
  EXPECT_EQ(companies[0].id, L"501");
  // Here custInfo is an object and not an array, which reads as a company without contacts.
  EXPECT_TRUE(companies[0].contacts.empty());
  const VendorCompany& east = companies[1];
  EXPECT_EQ(east.name, L"东方电子");
  EXPECT_EQ(east.dueTime, L"2027-06-30");
  ASSERT_EQ(east.contacts.size(), 1u);
  EXPECT_EQ(east.contacts[0].realName, L"赵先生");
  // Of the four elements the three arrays are kept, including the one whose first text is empty.
  ASSERT_EQ(east.contacts[0].uniqueIds.size(), 3u);  // the non-array element is no pair
  EXPECT_EQ(east.contacts[0].uniqueIds[0].second, L"前台");
  EXPECT_EQ(east.contacts[0].uniqueIds[1].second, L"");  // empty base64: empty note
  std::vector<VendorCompany> none;
  EXPECT_FALSE(ReadVendorCompanies(L"{\"1\":", none));
  EXPECT_FALSE(ReadVendorCompanies(L"", none));
  EXPECT_TRUE(none.empty());
}

TEST(CompanyDataTest, AReplyOfAHundredThousandRowsReads) {
  std::string reply = "{\"1\":{\"company\":{\"companyname\":\"big\"},\"contactor\":[";
  for (int i = 0; i < 100000; ++i) {
    // The comma goes before each row but the first, so the array stays valid JSON without a
    // trailing comma.
    if (i) reply += ',';
    reply += "{\"cid\":\"" + std::to_string(i) + "\",\"crealname\":\"n\",\"cmobile\":\"1\",\"cremark\":\"\"}";
  }
  reply += "]}}";
  std::vector<CrmCompany> companies;
  ASSERT_TRUE(ReadCrmCompanies(reply, companies));
  ASSERT_EQ(companies.size(), 1u);
  EXPECT_EQ(companies[0].contactors.size(), 100000u);
  // The last cid shows that the rows keep the order of the array and that none is cut off at the
  // end.
  EXPECT_EQ(companies[0].contactors.back().cid, L"99999");
  // Deep nesting is refused, not followed down the stack.
  std::string deep(100000, '[');
  std::vector<CrmCompany> none;
  EXPECT_FALSE(ReadCrmCompanies("{\"1\":" + deep, none));
}

}  // namespace

// The stored marks of the last chat line each server took, read back as the catch-up reads them.
#include <gtest/gtest.h>

#include "foundation/string_helpers.h"
#include "session/end_record_text.h"

// The flag, not the text, says which form to expect: with it, 123456789_crm-7_46000.5 splits into
// account, crm-7 and 46000.5, while 123456789_46000.5 is refused. The middle part may be empty but
// its separator may not be left out.
TEST(EndRecordText, MarksAreReadOnlyWithANineCharacterAccountAndADecimalTime) {
  struct Case {
    std::wstring text;
    bool withCustomInfo;
    bool ok;
    std::wstring account, customInfo;
    double time;
  } cases[] = {
      {L"123456789_46000.250000", false, true, L"123456789", L"", 46000.25},
      {L"123456789_crm-7_46000.5", true, true, L"123456789", L"crm-7", 46000.5},
      {L"123456789__2", true, true, L"123456789", L"", 2},
      {L"123456789_46000.5", true, false, L"", L"", 0},  // no second part
      {L"12345678_46000.5", false, false, L"", L"", 0},
      {L"1234567890_46000.5", false, false, L"", L"", 0},
      {L"123456789_", false, false, L"", L"", 0},
      {L"123456789_46000x", false, false, L"", L"", 0},
      {L"123456789_nan", false, false, L"", L"", 0},
      {L"0", false, false, L"", L"", 0},
      {L"", true, false, L"", L"", 0},
  };
  for (const Case& c : cases) {
    ZTEndRecord record;
    ASSERT_EQ(ReadEndRecordText(c.text, c.withCustomInfo, record), c.ok) << WideToUtf8(c.text);
    // Checked for refused texts too: the record must then still hold empty strings and time 0,
    // with nothing half read.
    EXPECT_EQ(record.account, c.account);
    EXPECT_EQ(record.customInfo, c.customInfo);
    EXPECT_DOUBLE_EQ(record.time, c.time);
    if (c.ok) {
      ZTEndRecord again;
      // Compares the time read back and not the text, because the same number can be written with
      // other digits, as 46000.250000 and 46000.25.
      ASSERT_TRUE(ReadEndRecordText(EndRecordText(record, c.withCustomInfo), c.withCustomInfo, again));
      EXPECT_DOUBLE_EQ(again.time, record.time) << "written back, the mark reads the same";
    }
  }
}

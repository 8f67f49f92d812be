// A unit's in-chat transfers with the customer's program through the tunnel service: offers wait
// for the agent, files arrive byte for byte both ways.
#include <gtest/gtest.h>

#include "chatxfer/CZTTransferContainerFactory.h"
#include "testing/hubkit/hub_fixture.h"

namespace session_test {
namespace {

// Moves files in both directions between a unit and a scripted customer program, and compares them
// byte for byte. Bytes fills them with a pattern that shifts by one every 512 bytes, so swapped
// neighbouring blocks would show. The script runs while the test pumps messages, and each step
// waits for the one before it.
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + (i >> 9));
  return bytes;
}

TEST_F(HubTest, FilesTravelBothWaysOverTheChatStreamOnceTheAgentAccepts) {
  CZTTransferContainerFactory transfers;
  m_hub->SetTransferFactory(&transfers);
  const std::string report = Bytes(300000, 'r');
  const std::string notes = Bytes(1000, 'n');
  ASSERT_TRUE(CreateDirectories(L"C:\\app\\custout\\"));
  ASSERT_TRUE(ts::WriteFile(NativePath("custout/report.doc"), report));
  ASSERT_TRUE(ts::WriteFile(NativePath("notes.txt"), notes));
  StartCustomer("open f00000001 7\n"
                "wait connected\n"
                "receive-files C:\\app\\custin\\\n"
                "send-file C:\\app\\custout\\report.doc\n"
                "expect-transfer 8\n"
                "expect-transfer 9\n"
                "disconnect\n"
                "wait-closed\n");
  // The offer must have reached the log before the unit is looked up and the missing file means
  // anything.
  ASSERT_TRUE(Pump([&] { return Log().find("transfer 1 offered by the peer") != std::string::npos; }))
      << CustomerOutput();
  CZTUnit* unit = m_hub->FindUnit(kCustomer, 7);
  ASSERT_NE(unit, nullptr);
  EXPECT_FALSE(FileExists(L"C:\\app\\ReceivedFiles\\report.doc")) << "nothing is received before the agent says so";
  // Accepts transfer 1, the number in the log line above.
  unit->OnTransferListCommand(1, 0);
  // Compares whole contents, so a partly written file just keeps the wait going.
  ASSERT_TRUE(Pump([&] { return ts::ReadFile(NativePath("ReceivedFiles/report.doc")) == report; }))
      << CustomerOutput();
  unit->OfferFiles(true, L"C:\\app\\notes.txt");
  EXPECT_EQ(WaitCustomer(), 0) << CustomerOutput();
  EXPECT_EQ(ts::ReadFile(NativePath("custin/notes.txt")), notes);
  EXPECT_NE(CustomerOutput().find("transfer 1 8 sending"), std::string::npos);
}

}  // namespace
}  // namespace session_test

// The customer's program of the live chat tests, in child mode "customer" (see StartCustomer):
// it signs in as args[0] and runs the chat script in the file args[1].
#include <cstdio>
#include <string>
#include <vector>

#include "testing/customersim/ChatScript.h"
#include "testing/customersim/CustomerChat.h"
#include "testing/support.h"

namespace {

TEST_CHILD_MODE(customer) {
  if (args.size() != 2) return 2;
  customersim::CustomerChat chat;
  chat.SetVerbose(true);
  if (!chat.LogIn(args[0])) return 3;
  std::string error;
  if (customersim::RunChatScript(chat, testing_support::ReadFile(args[1]), &error) != 0) {
    std::printf("customer: %s\n", error.c_str());
    return 10;
  }
  return 0;
}

}  // namespace

// Main of every test program: runs a registered child mode when asked to, else the tests, each
// test program run inside a private temporary drive root (children inherit it).
#include <gtest/gtest.h>

#include "testing/support.h"

int main(int argc, char** argv) {
  int child = testing_support::RunChildModeIfAsked(argc, argv);
  if (child >= 0) return child;
  testing_support::TempRoot root;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

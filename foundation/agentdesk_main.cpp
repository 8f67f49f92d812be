// Entry of agentdesk. Start-up grows here step by step; for now it reports where it would run.
#include <cstdio>

#include <unistd.h>

#include "windows.h"

int main(int argc, char** argv) {
  std::printf("agentdesk: started, pid %d, %d argument(s)\n", static_cast<int>(getpid()), argc - 1);
  for (int i = 1; i < argc; ++i) std::printf("agentdesk: argument %d: %s\n", i, argv[i]);
  std::printf("agentdesk: nothing else to do yet, exiting\n");
  return 0;
}

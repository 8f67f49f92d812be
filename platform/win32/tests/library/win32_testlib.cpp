// A small library for the LoadLibraryW tests: two exports resolved by name.
extern "C" {

__attribute__((visibility("default"))) int AddNumbers(int a, int b) { return a + b; }

__attribute__((visibility("default"))) const char* LibraryName() { return "win32_testlib"; }
}

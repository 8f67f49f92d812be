// The process entry of a program built on the application frame.
#include "afxwin.h"

int main() { return AfxWinMain(); }

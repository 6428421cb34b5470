// The smallest program of the platform: starts and ends. Its start-up time,
// measured by session_bench.sh, is the platform's own.
#include <windows.h>

int main() { return GetDesktopWindow() ? 0 : 1; }

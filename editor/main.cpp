#include <cstdio>

int main() {
  std::puts("kivotcfg: not built yet");
  return 1;
}

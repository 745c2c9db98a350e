#include <cstdio>

int main() {
  std::puts("nodewash: not built yet");
  return 1;
}

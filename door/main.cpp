#include <cstdio>

int main() {
  std::puts("kivot: not built yet");
  return 1;
}

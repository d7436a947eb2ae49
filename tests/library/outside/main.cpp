// Uses the installed library through its public header alone.
#include <velquar/velquar.hpp>

#include <cstdio>

int main() {
  std::printf("velquar %s\n", velquar::version());
  return 0;
}

/* A C program that includes the installed C interface; it is compiled
 * and linked with the flags of `pkg-config --cflags --libs velquar`.
 * The C functions are not in the library yet, so it prints a constant of
 * the header; with them it prints "velquar " vq_version(), as main.cpp
 * does, for install_test.sh to check. */
#include <velquar/velquar.h>

#include <stdio.h>

int main(void) {
  printf("velquar.h: VQ_OK = %d\n", VQ_OK);
  return 0;
}

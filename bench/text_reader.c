/* The least a Windows program does to read a descriptor in text mode: fread
   to the end, the C library translating CR LF. Built by bench/wine.sh to set
   the program's reading of a long run beside it. Never shipped. */
#include <stdio.h>

int main(void) {
  static char buffer[1 << 16];
  FILE *file = fopen("VX_H308D2E1.txt", "r");
  if (file == NULL)
    return 1;
  while (fread(buffer, 1, sizeof buffer, file) == sizeof buffer)
    ;
  return ferror(file) ? 1 : 0;
}

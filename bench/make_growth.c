/* Writes the filler of the benchmark's large descriptors to standard output:
   "make_growth blanks N" writes N bytes of line feeds, blanks, tabs and form
   feeds in a fixed pseudo-random mix; "make_growth text N" writes N bytes of
   text lines. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { block_size = 1 << 20 };

static void fill_blanks(char *block) {
  static const char mix[4] = {'\n', ' ', '\t', '\f'};
  unsigned state = 2463534242u;
  for (size_t i = 0; i < block_size; i++) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    block[i] = mix[state >> 30];
  }
}

static void fill_text(char *block) {
  static const char line[] = "donnees apres la fin du descripteur, jamais lues\n";
  for (size_t i = 0; i < block_size; i++)
    block[i] = line[i % (sizeof line - 1)];
}

int main(int argc, char **argv) {
  if (argc != 3 || (strcmp(argv[1], "blanks") != 0 && strcmp(argv[1], "text") != 0)) {
    fprintf(stderr, "usage: make_growth blanks|text BYTES\n");
    return 2;
  }
  static char block[block_size];
  if (strcmp(argv[1], "blanks") == 0)
    fill_blanks(block);
  else
    fill_text(block);
  for (unsigned long long left = strtoull(argv[2], NULL, 10); left > 0;) {
    size_t chunk = left < block_size ? (size_t)left : block_size;
    if (fwrite(block, 1, chunk, stdout) != chunk) {
      perror("make_growth");
      return 1;
    }
    left -= chunk;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}

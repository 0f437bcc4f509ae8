/* Writes the filler of the benchmark's large descriptors to standard output:
   "make_growth blanks N" writes N bytes of line feeds, blanks, tabs and form
   feeds in a fixed pseudo-random mix; "make_growth crlf_blanks N" the same
   with CR LF for each line feed; "make_growth unpaged_blanks N" the same
   without form feeds, which only a regular file passes over as page marks;
   "make_growth marks N" N bare line feeds, the plainest long file;
   "make_growth text N" writes N bytes of text lines. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { block_size = 1 << 20 };

/* The next of a fixed sequence of pseudo-random numbers. */
static unsigned next_random(unsigned *state) {
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  return *state;
}

static void fill_blanks(char *block, int crlf, int paged) {
  static const char mix[4] = {'\n', ' ', '\t', '\f'};
  unsigned state = 2463534242u;
  for (size_t i = 0; i < block_size; i++) {
    char c = mix[next_random(&state) >> 30];
    if (c == '\f' && !paged)
      c = '\n';
    /* A block ends on a whole line end, so that blocks follow each other. */
    if (crlf && c == '\n' && i + 1 == block_size)
      block[i] = ' ';
    else if (crlf && c == '\n') {
      block[i++] = '\r';
      block[i] = '\n';
    } else
      block[i] = c;
  }
}

static void fill_text(char *block) {
  static const char line[] = "donnees apres la fin du descripteur, jamais lues\n";
  for (size_t i = 0; i < block_size; i++)
    block[i] = line[i % (sizeof line - 1)];
}

int main(int argc, char **argv) {
  const int blanks = argc == 3 && strcmp(argv[1], "blanks") == 0;
  const int crlf_blanks = argc == 3 && strcmp(argv[1], "crlf_blanks") == 0;
  const int unpaged_blanks = argc == 3 && strcmp(argv[1], "unpaged_blanks") == 0;
  const int marks = argc == 3 && strcmp(argv[1], "marks") == 0;
  if (argc != 3 || (!blanks && !crlf_blanks && !unpaged_blanks && !marks && strcmp(argv[1], "text") != 0)) {
    fprintf(stderr, "usage: make_growth blanks|crlf_blanks|unpaged_blanks|marks|text BYTES\n");
    return 2;
  }
  static char block[block_size];
  if (blanks || crlf_blanks || unpaged_blanks)
    fill_blanks(block, crlf_blanks, !unpaged_blanks);
  else if (marks)
    memset(block, '\n', block_size);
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

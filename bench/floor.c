/* Yardstick for bench/run.sh: the reads and writes of vx_h308d2e5 for the
   measured outcomes and nothing more. Built and linked as the program is by
   the benchmark, never shipped. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define PROGRAM "VX_H308D2E5"
#define START "Debut d'execution du programme Ada " PROGRAM
#define END "Fin   d'execution du programme Ada " PROGRAM
#define NON_CONFORME "ERREUR : FORMAT NON CONFORME"
#define NAME_ERROR "ADA.IO_EXCEPTIONS.NAME_ERROR : s-fileio:889"
#define DATA_ERROR \
  "ADA.IO_EXCEPTIONS.DATA_ERROR : a-tiinio:71 instantiated at vx_h308d2e5:21"

enum { line_cap = 255, name_cap = 80 };

/* One write per line, as the program does. */
static void put_line(const char *text, size_t length) {
  char line[line_cap + 32];
  memcpy(line, text, length);
  line[length] = '\n';
  fwrite(line, 1, length + 1, stdout);
}

static void put_text(const char *text) { put_line(text, strlen(text)); }

/* The failure report in one write, as the program writes it. */
#define FAIL(report) fail("\nraised " report "\n", sizeof "\nraised " report "\n" - 1)

static void fail(const char *text, size_t length) {
  if (write(2, text, length) != (ssize_t)length)
    exit(2);
  exit(1);
}

static void not_conforming(const char *error) {
  put_text(error);
  put_text(NON_CONFORME);
  exit(0);
}

/* Reads up to cap bytes of a line; the line feed ends it and is consumed.
   One thread: no stream lock, as in the program. */
static size_t get_line(FILE *file, char *buffer, size_t cap) {
  size_t length = 0;
  int c;
  while (length < cap && (c = getc_unlocked(file)) != EOF && c != '\n')
    buffer[length++] = (char)c;
  return length;
}

static int same(const char *buffer, size_t length, const char *keyword) {
  return length == strlen(keyword) && memcmp(buffer, keyword, length) == 0;
}

/* The format code: blanks and line ends, then decimal digits. */
static long get_code(FILE *file) {
  int c;
  while ((c = getc_unlocked(file)) == ' ' || c == '\t' || c == '\n' || c == '\f')
    ;
  if (c < '0' || c > '9')
    FAIL(DATA_ERROR);
  long value = 0;
  for (; c >= '0' && c <= '9'; c = getc_unlocked(file))
    value = value * 10 + (c - '0');
  ungetc(c, file);
  return value;
}

static void check(FILE *file) {
  char line[line_cap];
  char name[name_cap];
  size_t length = get_line(file, line, line_cap);
  if (!same(line, length, "\\\\MOLVAN-PESKET"))
    not_conforming("ERREUR 1 : IDENTIFICATEUR MOLVAN-PESKET NON RECONNU");
  length = get_line(file, line, line_cap);
  if (!same(line, length, "\\\\FORMAT"))
    not_conforming("ERREUR 2 : IDENTIFICATEUR FORMAT NON RECONNU");
  if (get_code(file) != 2)
    not_conforming("ERREUR 3 : CODE FORMAT INCORRECT");
  get_line(file, line, line_cap);
  length = get_line(file, line, line_cap);
  if (!same(line, length, "\\\\FICHIERS"))
    not_conforming("ERREUR 4 : IDENTIFICATEUR FICHIERS NON RECONNU");
  get_line(file, line, line_cap);
  size_t name_length = get_line(file, name, name_cap);
  length = get_line(file, line, line_cap);
  if (!same(line, length, "\\\\FINEND"))
    not_conforming("ERREUR 4 : IDENTIFICATEUR FINEND NON RECONNU");
  fclose(file);
  char result[sizeof "Nom du fichier = " + name_cap] = "Nom du fichier = ";
  size_t prefix = strlen(result);
  memcpy(result + prefix, name, name_length);
  put_line(result, prefix + name_length);
  put_text(END);
}

int main(void) {
  setvbuf(stdout, NULL, _IONBF, 0);
  put_text(START);
  FILE *file = fopen("VX_H308D2E1.txt", "r");
  if (file == NULL)
    FAIL(NAME_ERROR);
  check(file);
  return 0;
}

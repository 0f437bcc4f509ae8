/* The C library's start-up and exit alone, for context beside the floor: an
   empty main built and linked as the program is. Never shipped. */
int main(void) { return 0; }

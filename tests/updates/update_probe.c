/* A tiny real program for the install tests: two builds of it stand for the
   running program and its update. It writes its build name and the arguments
   it was started with to the file named by VT_PROBE_OUT. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const char* out = getenv("VT_PROBE_OUT");
    if (!out) return 3;
    FILE* f = fopen(out, "w");
    if (!f) return 4;
    fprintf(f, "build %s\n", PROBE_BUILD);
    for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
    return fclose(f) == 0 ? 0 : 5;
}

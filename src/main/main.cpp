/*
 * Names the calling thread "main", then returns app_main's result as the exit code.
 */
#include <pthread.h>

#include "main/app.h"

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");
    return vt::app::app_main(argc, argv);
}

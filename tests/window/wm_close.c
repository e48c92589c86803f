/* Asks a window to close the way a window manager does: a WM_PROTOCOLS
   client message carrying WM_DELETE_WINDOW.
   Usage: vt_wm_close <title> [pid]
   With a pid, only a window of that process (its _NET_WM_PID) is taken, so a
   window left by another run with the same title is never the one closed. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long window_pid(Display *d, Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                           &after, &data) == Success && data) {
        if (type == XA_CARDINAL && format == 32 && n == 1) pid = (long)*(unsigned long *)data;
        XFree(data);
    }
    return pid;
}

static Window find(Display *d, Window w, const char *title, long pid) {
    char *name = NULL;
    if (XFetchName(d, w, &name) && name) {
        int hit = strcmp(name, title) == 0;
        XFree(name);
        if (hit && (pid < 0 || window_pid(d, w) == pid)) return w;
    }
    Window root, parent, *kids = NULL;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n && !found; i++) found = find(d, kids[i], title, pid);
        if (kids) XFree(kids);
    }
    return found;
}

/* Windows come and go while the program starts (a query can name one that
   is already gone): such errors only mean "not this one", never the end. */
static int ignore_error(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) { fprintf(stderr, "usage: vt_wm_close <title> [pid]\n"); return 2; }
    long pid = argc == 3 ? strtol(argv[2], NULL, 10) : -1;
    /* A server that is resetting (its last client just left) refuses
       connections for a moment: try again for up to ten seconds. */
    Display *d = NULL;
    for (int tries = 0; tries < 100 && !d; tries++) {
        d = XOpenDisplay(NULL);
        if (!d) usleep(100000);
    }
    if (!d) { fprintf(stderr, "no display\n"); return 2; }
    XSetErrorHandler(ignore_error);
    Window w = 0;
    for (int tries = 0; tries < 300 && !w; tries++) {
        w = find(d, DefaultRootWindow(d), argv[1], pid);
        if (!w) usleep(100000);
    }
    if (!w) { fprintf(stderr, "window not found\n"); return 1; }
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
    XCloseDisplay(d);
    return 0;
}

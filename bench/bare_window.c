/* The baseline for start-up: a bare WebKitGTK window that loads a page from
   a file and, after the page's first frame, prints the milliseconds since
   the process started, then exits.  Usage: vt_bare_window <file://…> */
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static double started_ms;

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void on_frame(GObject *view, GAsyncResult *res, gpointer data) {
    (void)data;
    JSCValue *v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, NULL);
    if (v) g_object_unref(v);
    printf("first-paint-ms %.1f\n", now_ms() - started_ms);
    fflush(stdout);
    gtk_main_quit();
}

static void on_load(WebKitWebView *view, WebKitLoadEvent ev, gpointer data) {
    (void)data;
    if (ev != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_evaluate_javascript(view,
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); 1",
        -1, NULL, NULL, NULL, on_frame, NULL);
}

int main(int argc, char **argv) {
    started_ms = now_ms();
    if (argc != 2) { fprintf(stderr, "usage: vt_bare_window <uri>\n"); return 2; }
    gtk_init(&argc, &argv);
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 1440, 900);
    GtkWidget *view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}

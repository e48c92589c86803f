/* The baseline for start-up: a bare WebKitGTK window that loads a page from
   a file and prints the epoch time (ms) of the page's first contentful
   paint, then exits.  Usage: vt_bare_window <file://…> */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char *kPaintScript =
    "(() => { const p = performance.getEntriesByName('first-contentful-paint')[0];"
    " return p ? performance.timeOrigin + p.startTime : -1 })()";

static gboolean poll_paint(gpointer view);

static void on_value(GObject *view, GAsyncResult *res, gpointer data) {
    (void)data;
    JSCValue *v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, NULL);
    double t = v ? jsc_value_to_double(v) : -1;
    if (v) g_object_unref(v);
    if (t > 0) {
        printf("first-paint-epoch-ms %.1f\n", t);
        fflush(stdout);
        gtk_main_quit();
    } else {
        g_timeout_add(10, poll_paint, view);
    }
}

static gboolean poll_paint(gpointer view) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), kPaintScript, -1, NULL, NULL, NULL, on_value, NULL);
    return G_SOURCE_REMOVE;
}

static void on_load(WebKitWebView *view, WebKitLoadEvent ev, gpointer data) {
    (void)data;
    if (ev == WEBKIT_LOAD_COMMITTED) poll_paint(view);
}

int main(int argc, char **argv) {
    if (argc != 2) { fprintf(stderr, "usage: vt_bare_window <uri>\n"); return 2; }
    gtk_init(&argc, &argv);
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 1440, 900);
    GtkWidget *view = webkit_web_view_new();
    WebKitSettings *settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}

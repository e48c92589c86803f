/* The baseline for start-up: a bare WebKitGTK window that shows the built
   front-end from a folder through its own URI scheme (secure and
   CORS-enabled, as the program registers its own, so the page's absolute
   "/assets/..." addresses resolve), waits until the page has painted its
   shell, prints the epoch time (ms) of that frame and of the first
   contentful paint, then exits. With --automation it lets WebKitWebDriver
   drive its one view, as the program does, and stays open until the driver
   ends the session, so that both are started and timed the same way.
   Usage: vt_bare_window [--automation] <folder of the built front-end> */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *kScheme = "bare";
static const char *kOrigin = "bare://app";
static char *folder;

/* Resolves with the epoch of the frame that first painted the page's shell
   (the page marks it "vt-shell-painted") and of the first contentful paint. */
static const char *kReadyScript =
    "await new Promise((done) => {"
    "  const wait = () => performance.getEntriesByName('vt-shell-painted').length ? done() : setTimeout(wait, 2);"
    "  wait() });"
    "const s = performance.getEntriesByName('vt-shell-painted')[0];"
    "const p = performance.getEntriesByName('first-contentful-paint')[0];"
    "return [performance.timeOrigin + s.startTime, p ? performance.timeOrigin + p.startTime : -1];";

static const char *mime_of(const char *path) {
    const char *dot = strrchr(path, '.');
    if (!dot) return "application/octet-stream";
    static const char *types[][2] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"}, {".webp", "image/webp"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"}, {".ico", "image/x-icon"},
        {".wasm", "application/wasm"}, {".pdf", "application/pdf"}};
    for (size_t i = 0; i < sizeof types / sizeof types[0]; i++)
        if (strcmp(dot, types[i][0]) == 0) return types[i][1];
    return "application/octet-stream";
}

static void on_scheme(WebKitURISchemeRequest *request, gpointer data) {
    (void)data;
    const char *path = webkit_uri_scheme_request_get_path(request);
    if (!path || !*path || strcmp(path, "/") == 0) path = "/index.html";
    char *file = g_build_filename(folder, path, NULL);
    gchar *body = NULL;
    gsize size = 0;
    if (strstr(path, "..") || !g_file_get_contents(file, &body, &size, NULL)) {
        GError *err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        g_free(file);
        return;
    }
    GInputStream *stream = g_memory_input_stream_new_from_data(body, (gssize)size, g_free);
    WebKitURISchemeResponse *resp = webkit_uri_scheme_response_new(stream, (gint64)size);
    webkit_uri_scheme_response_set_content_type(resp, mime_of(path));
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
    soup_message_headers_append(headers, "Content-Type", mime_of(path));
    webkit_uri_scheme_response_set_http_headers(resp, headers);
    webkit_uri_scheme_request_finish_with_response(request, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_free(file);
}

static void on_ready(GObject *view, GAsyncResult *res, gpointer data) {
    (void)data;
    GError *err = NULL;
    JSCValue *v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err);
    if (!v) {
        fprintf(stderr, "vt_bare_window: %s\n", err ? err->message : "no answer");
        if (err) g_error_free(err);
        gtk_main_quit();
        return;
    }
    JSCValue *ready = jsc_value_object_get_property_at_index(v, 0);
    JSCValue *paint = jsc_value_object_get_property_at_index(v, 1);
    printf("shell-painted-epoch-ms %.1f\nfirst-paint-epoch-ms %.1f\n", jsc_value_to_double(ready), jsc_value_to_double(paint));
    fflush(stdout);
    g_object_unref(ready);
    g_object_unref(paint);
    g_object_unref(v);
    gtk_main_quit();
}

static void on_load(WebKitWebView *view, WebKitLoadEvent ev, gpointer data) {
    (void)data;
    if (ev == WEBKIT_LOAD_COMMITTED)
        webkit_web_view_call_async_javascript_function(view, kReadyScript, -1, NULL, NULL, NULL, NULL, on_ready, NULL);
}

static GtkWidget *the_view;
static gboolean automation;

static WebKitWebView *on_create_web_view(WebKitAutomationSession *session, gpointer data) {
    (void)session;
    (void)data;
    return WEBKIT_WEB_VIEW(the_view);
}

static void on_automation_started(WebKitWebContext *context, WebKitAutomationSession *session, gpointer data) {
    (void)context;
    (void)data;
    WebKitApplicationInfo *info = webkit_application_info_new();
    webkit_application_info_set_name(info, "vt_bare_window");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char **argv) {
    int arg = 1;
    if (argc == 3 && strcmp(argv[1], "--automation") == 0) {
        automation = TRUE;
        arg = 2;
    }
    if (argc != arg + 1) {
        fprintf(stderr, "usage: vt_bare_window [--automation] <folder>\n");
        return 2;
    }
    folder = argv[arg];
    gtk_init(&argc, &argv);
    WebKitWebContext *context = webkit_web_context_get_default();
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), NULL);
    }
    WebKitSecurityManager *sec = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
    webkit_web_context_register_uri_scheme(context, kScheme, on_scheme, NULL, NULL);
    GtkWidget *win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(win), 1440, 900);
    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "is-controlled-by-automation", automation, NULL));
    the_view = view;
    gtk_container_add(GTK_CONTAINER(win), view);
    if (automation)
        g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    else
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/");
    gtk_widget_show_all(win);
    gtk_main();
    return 0;
}

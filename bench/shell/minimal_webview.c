/* The baseline for the shell's start-up and memory figures: the least a WebKitGTK 6.0 program
 * needs to show a page from disk, one 800x600 window with one web view.
 *
 * Usage: minimal_webview HTML_FILE BASE_URI
 *
 * The page is loaded as text under BASE_URI rather than by its own file:// address because
 * a client-side router reads location.pathname: under "file:///" it sees "/" as it does at
 * the root of the shell's origin, and WebKit refuses history.replaceState() to fix the path
 * of a file: page. Every file the page pulls in comes from file:// URLs. */
#include <gtk/gtk.h>
#include <webkit/webkit.h>

static void on_destroy(GtkWidget *window, gpointer loop) {
    (void)window;
    g_main_loop_quit(loop);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        g_printerr("usage: %s HTML_FILE BASE_URI\n", argv[0]);
        return 2;
    }
    gchar *html = NULL;
    GError *error = NULL;
    if (!g_file_get_contents(argv[1], &html, NULL, &error)) {
        g_printerr("%s\n", error->message);
        return 1;
    }
    gtk_init();

    GtkWidget *window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_set_title(GTK_WINDOW(window), "minimal_webview");

    GtkWidget *view = webkit_web_view_new();
    /* A file: page is an opaque origin: without these its crossorigin module script and the
     * style sheet's fonts are refused. */
    WebKitSettings *settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                g_getenv("MINIMAL_WEBVIEW_CONSOLE") != NULL);
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, argv[2]);
    g_free(html);

    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), loop);
    gtk_window_present(GTK_WINDOW(window));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}

// pebblequest-webview: the helper program behind the game's web view (webview/WebView.h).
// WebKitGTK draws one page; the game speaks to it in lines on standard input and hears its
// events in lines on standard output (docs/webview.md has the list).
//
// Placement: with --embed XID the page's window is put inside the game's X11 window and
// placed in its coordinates; without it the page gets a borderless window of its own, kept
// above, placed in the display's coordinates.
//
// What a page may do: navigations to a registered scheme are never followed, they become
// "message" lines; a navigation to another origin than the page loaded last becomes an
// "external" line for the game to open in the system browser; file pages get no access to
// other files. Nothing of the pages is kept on disk.
//
// Lifetime: the helper ends when its input ends (the game closed it or went away), on
// "quit", or when the game process dies (the parent-death signal).
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <webkit2/webkit2.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

struct Helper {
  int out = -1;
  unsigned long embedIn = 0;  // the game's X11 window, 0: a window of our own
  bool backKey = true;
  bool spinner = true;
  bool scrollBars = true;
  std::string language;

  GtkWidget* window = nullptr;
  GtkWidget* view = nullptr;
  GtkWidget* spin = nullptr;
  WebKitWebContext* context = nullptr;
  std::set<std::string> schemes;
  std::string origin;  // scheme://host:port of the page loaded last
  bool reparented = false;
  int x = 0, y = 0, width = 320, height = 480;
};

Helper helper;

void Emit(const std::string& verb, const std::string& text = "") {
  std::string line = text.empty() ? verb : verb + " " + text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(helper.out, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the game is gone
      std::exit(0);
    }
    done += static_cast<size_t>(n);
  }
}

std::string SchemeOf(const std::string& uri) {
  size_t colon = uri.find(':');
  if (colon == std::string::npos) return "";
  std::string s = uri.substr(0, colon);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "scheme://host:port" with the scheme's default port filled in; empty for what has no host.
std::string OriginOf(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "";
  std::string scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  int port = g_uri_get_port(parsed);
  g_uri_unref(parsed);
  if (host.empty()) return "";
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (port < 0) port = scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
  return scheme + "://" + host + ":" + std::to_string(port);
}

// ---- the page's requests ----

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = target ? target : "";
  std::string scheme = SchemeOf(uri);
  if (helper.schemes.count(scheme)) {
    webkit_policy_decision_ignore(decision);
    Emit("message", uri);
    return TRUE;
  }
  if (scheme == "about") return FALSE;
  if (OriginOf(uri).empty() || OriginOf(uri) != helper.origin) {
    webkit_policy_decision_ignore(decision);
    Emit("external", uri);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {  // a page of ours in a new window: here instead
    webkit_policy_decision_ignore(decision);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(helper.view), uri.c_str());
    return TRUE;
  }
  return FALSE;
}

// A registered scheme that a page uses for a picture or a script: nothing is there.
void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a page");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED && helper.spin) {
    gtk_widget_show(helper.spin);
    gtk_spinner_start(GTK_SPINNER(helper.spin));
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    if (helper.spin) {
      gtk_spinner_stop(GTK_SPINNER(helper.spin));
      gtk_widget_hide(helper.spin);
    }
    const char* uri = webkit_web_view_get_uri(view);
    Emit("loaded", uri ? uri : "");
  }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  Emit("failed", std::string(uri ? uri : "") + " " + (error ? error->message : ""));
  return FALSE;  // WebKit shows its own error page
}

void OnPageClose(WebKitWebView*, gpointer) { Emit("close"); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  Emit("close");
  return TRUE;  // the game decides
}

gboolean OnKey(GtkWidget*, GdkEventKey* key, gpointer) {
  bool back = key->keyval == GDK_KEY_Escape || (key->keyval == GDK_KEY_Left && (key->state & GDK_MOD1_MASK)) ||
              key->keyval == GDK_KEY_Back;
  if (!back) return FALSE;
  WebKitWebView* view = WEBKIT_WEB_VIEW(helper.view);
  if (helper.backKey && key->keyval != GDK_KEY_Escape && webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
    return TRUE;
  }
  Emit("close");
  return TRUE;
}

// Inside another program's window nothing gives us the keyboard: take it on a click.
gboolean OnPress(GtkWidget*, GdkEventButton*, gpointer) {
  if (helper.reparented) {
    GdkWindow* gw = gtk_widget_get_window(helper.window);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
    XSetInputFocus(display, GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
  }
  return FALSE;
}

// ---- the game's commands ----

void Place() {
  gtk_window_resize(GTK_WINDOW(helper.window), helper.width, helper.height);
  gtk_window_move(GTK_WINDOW(helper.window), helper.x, helper.y);
}

void Embed() {
  if (!helper.embedIn || helper.reparented) return;
  gtk_widget_realize(helper.window);
  GdkWindow* gw = gtk_widget_get_window(helper.window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  XReparentWindow(display, GDK_WINDOW_XID(gw), helper.embedIn, helper.x, helper.y);
  XSync(display, False);
  helper.reparented = true;
}

void Run(const std::string& line) {
  size_t space = line.find(' ');
  std::string verb = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  WebKitWebView* view = WEBKIT_WEB_VIEW(helper.view);
  if (verb == "scheme" && !rest.empty()) {
    std::string scheme = SchemeOf(rest + ":");
    if (helper.schemes.insert(scheme).second)
      webkit_web_context_register_uri_scheme(helper.context, scheme.c_str(), OnSchemeRequest, nullptr, nullptr);
  } else if (verb == "frame") {
    int x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(rest.c_str(), "%d %d %d %d", &x, &y, &w, &h) == 4 && w > 0 && h > 0) {
      helper.x = x, helper.y = y, helper.width = w, helper.height = h;
      Place();
    }
  } else if (verb == "show") {
    Embed();
    Place();
    gtk_widget_show_all(helper.window);
    if (helper.spin && !webkit_web_view_is_loading(view)) gtk_widget_hide(helper.spin);
  } else if (verb == "hide") {
    gtk_widget_hide(helper.window);
  } else if (verb == "load" && !rest.empty()) {
    helper.origin = OriginOf(rest);
    webkit_web_view_load_uri(view, rest.c_str());
  } else if (verb == "reload") {
    webkit_web_view_reload(view);
  } else if (verb == "clean") {
    webkit_web_context_clear_cache(helper.context);
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(helper.context);
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, nullptr, nullptr);
  } else if (verb == "quit") {
    gtk_main_quit();
  }
}

gboolean OnInput(GIOChannel* channel, GIOCondition condition, gpointer) {
  if (condition & G_IO_IN) {
    for (;;) {
      gchar* text = nullptr;
      gsize length = 0;
      GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
      if (status == G_IO_STATUS_NORMAL && text) {
        std::string line(text, length);
        g_free(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        Run(line);
        continue;
      }
      g_free(text);
      if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return FALSE;
      }
      break;  // G_IO_STATUS_AGAIN: the rest of the line comes later
    }
    return TRUE;
  }
  gtk_main_quit();  // hung up
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  long parent = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--parent-pid" && i + 1 < argc)
      parent = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--embed" && i + 1 < argc)
      helper.embedIn = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--no-back")
      helper.backKey = false;
    else if (a == "--no-spinner")
      helper.spinner = false;
    else if (a == "--no-scroll-bars")
      helper.scrollBars = false;
    else if (a == "--language" && i + 1 < argc)
      helper.language = argv[++i];
    else {
      std::fprintf(stderr, "pebblequest-webview: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  // Go with the game, also when it dies without closing us; a game gone shows as a failed write.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::signal(SIGPIPE, SIG_IGN);
  if (parent > 0 && ::getppid() != parent) return 0;

  // The conversation moves off standard input and output, which WebKit's own processes and
  // GTK's chatter then cannot reach.
  int in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  helper.out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || helper.out < 0 || null < 0) return 1;
  ::dup2(null, STDIN_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  ::close(null);

  if (helper.embedIn) gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "pebblequest-webview: no display to show the page on\n");
    return 1;
  }

  helper.context = webkit_web_context_new_ephemeral();
  if (!helper.language.empty()) {
    const char* languages[] = {helper.language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(helper.context, languages);
  }
  helper.view = webkit_web_view_new_with_context(helper.context);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(helper.view));
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (!helper.scrollBars) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(helper.view));
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new("::-webkit-scrollbar { display: none; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  helper.window = gtk_window_new(helper.embedIn ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(helper.window), "Pebble Quest");
  if (!helper.embedIn) {
    gtk_window_set_decorated(GTK_WINDOW(helper.window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(helper.window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(helper.window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(helper.window), GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  gtk_window_set_default_size(GTK_WINDOW(helper.window), helper.width, helper.height);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), helper.view);
  if (helper.spinner) {
    helper.spin = gtk_spinner_new();
    gtk_widget_set_size_request(helper.spin, 64, 64);
    gtk_widget_set_halign(helper.spin, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(helper.spin, GTK_ALIGN_CENTER);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), helper.spin);
  }
  gtk_container_add(GTK_CONTAINER(helper.window), overlay);

  g_signal_connect(helper.view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(helper.view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(helper.view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  g_signal_connect(helper.view, "close", G_CALLBACK(OnPageClose), nullptr);
  g_signal_connect(helper.view, "button-press-event", G_CALLBACK(OnPress), nullptr);
  g_signal_connect(helper.window, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(helper.window, "delete-event", G_CALLBACK(OnDelete), nullptr);

  GIOChannel* channel = g_io_channel_unix_new(in);
  g_io_channel_set_encoding(channel, nullptr, nullptr);
  g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, nullptr);

  Emit("ready");
  gtk_main();
  return 0;
}

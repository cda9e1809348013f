#include "shell/platform.h"

#include "shell/key_repeats.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qoa::shell::platform {

namespace {

struct ThreadCall {
    void (*fn)(void*);
    void* arg;
};

void* thread_entry(void* p) {
    auto* call = static_cast<ThreadCall*>(p);
    call->fn(call->arg);
    return nullptr;
}

int g_report_fd = STDERR_FILENO;
int g_signal_pipe[2] = {-1, -1};

void on_end_signal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &c, 1);
}

}  // namespace

std::optional<std::string> run_on_thread(std::size_t stack_bytes, void (*fn)(void*), void* arg,
                                         int injected_error) {
    ThreadCall call{fn, arg};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t context_thread{};
    if (rc == 0) rc = injected_error ? injected_error : pthread_create(&context_thread, &attr, thread_entry, &call);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::string(std::strerror(rc));
    pthread_join(context_thread, nullptr);
    return std::nullopt;
}

void write_report(const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(g_report_fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void silence_stderr() {
    if (g_report_fd != STDERR_FILENO) return;
    int keep = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (keep < 0 || null_fd < 0) {
        if (keep >= 0) ::close(keep);
        if (null_fd >= 0) ::close(null_fd);
        return;
    }
    ::dup2(null_fd, STDERR_FILENO);
    ::close(null_fd);
    g_report_fd = keep;
}

void watch_end_signals(QApplication& app, std::function<void()> on_end) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [on_end = std::move(on_end)] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signal_pipe[0], &c, 1);
        on_end();
    });
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

void take_focus(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window || !x11->display()) return;
    Display* dpy = x11->display();
    const Window w = static_cast<Window>(window->winId());
    const Window root = DefaultRootWindow(dpy);
    // With a window manager: ask it as a pager would (source 2), which it honours.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // Without one the focus is ours to set.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed =
        XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data) XFree(data);
    if (!managed) XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XFlush(dpy);
}

// The X server repeats a held key as a release and a new press. Qt's xcb plugin marks
// the pair as a repetition only when the press is already in its queue as it reads the
// release; when it is not, the page gets a keyup and an unmarked keydown, a press of
// its own. With detectable auto-repeat (per client: only our connection) the server
// sends no release before a repeat, and the filter marks each press of a key still
// held. Left as it is when the server will not, on other platforms and offscreen.
void mark_key_repeats(QApplication& app) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    Display* dpy = x11 ? x11->display() : nullptr;
    if (!dpy) return;
    Bool supported = False;
    if (!XkbSetDetectableAutoRepeat(dpy, True, &supported) || !supported) return;
    app.installEventFilter(new HeldKeyRepeats(
        [dpy] {
            unsigned int delay = 0, interval = 0;
            if (!XkbGetAutoRepeatRate(dpy, XkbUseCoreKbd, &delay, &interval)) return 1000;  // unknown: a long delay
            return static_cast<int>(std::max(delay, interval));
        },
        &app));
}

// X11 has no foreground right to hand on: take_focus does it all.
void allow_others_to_take_focus() {}

}  // namespace qoa::shell::platform

/* Real key presses and window facts on an X display, for the end-to-end tests
 * that need what the remote-debugging protocol cannot give: keys that reach the
 * window before the page (F5, Ctrl+R) and the native boxes' windows.
 *
 *   xwin key F5 ctrl+r Return   presses and releases each key (XTest)
 *   xwin hold Right 900         holds the key down that many ms, then releases it
 *   xwin repeat 100 30          the keyboard's auto-repeat on: delay and interval in ms
 *   xwin windows                one line per mapped top-level window: id and title
 *   xwin focus                  the id of the top-level window that holds the focus
 *   xwin unfocus                gives the focus to no window
 *   xwin activate ID            gives the focus to that window (there is no window manager)
 *   xwin close ID               asks that window to close, as a title bar's close button does
 *   xwin shot FILE              the whole screen as a binary PPM
 *
 * libXtst comes with Chromium's dependencies; its one function is declared here.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern int XTestFakeKeyEvent(Display *, unsigned int keycode, Bool is_press, unsigned long delay);

static Display *dpy;

static KeyCode keycode(const char *name) {
  KeySym sym = XStringToKeysym(name);
  if (sym == NoSymbol) { fprintf(stderr, "unknown key %s\n", name); exit(2); }
  return XKeysymToKeycode(dpy, sym);
}

static void press(const char *spec) {
  char buf[64];
  KeyCode codes[4];
  int n = 0;
  snprintf(buf, sizeof buf, "%s", spec);
  for (char *part = strtok(buf, "+"); part && n < 4; part = strtok(NULL, "+")) {
    const char *name = part;
    if (!strcmp(part, "ctrl")) name = "Control_L";
    else if (!strcmp(part, "shift")) name = "Shift_L";
    else if (!strcmp(part, "alt")) name = "Alt_L";
    codes[n++] = keycode(name);
  }
  for (int i = 0; i < n; i++) XTestFakeKeyEvent(dpy, codes[i], True, CurrentTime);
  for (int i = n - 1; i >= 0; i--) XTestFakeKeyEvent(dpy, codes[i], False, CurrentTime);
  XSync(dpy, False);
  usleep(50 * 1000);
}

/* The server repeats a held key as it would a real keyboard's. */
static void hold(const char *name, long ms) {
  KeyCode code = keycode(name);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XSync(dpy, False);
  usleep(ms * 1000);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XSync(dpy, False);
}

static void title(Window w, char *out, size_t size) {
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False), net = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom type; int format; unsigned long count, after; unsigned char *data = NULL;
  out[0] = 0;
  if (XGetWindowProperty(dpy, w, net, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
    snprintf(out, size, "%s", (char *)data);
    XFree(data);
    return;
  }
  char *name = NULL;
  if (XFetchName(dpy, w, &name) && name) { snprintf(out, size, "%s", name); XFree(name); }
}

/* The child of the root that holds w. */
static Window top_level(Window w) {
  Window root, parent, *kids;
  unsigned int n;
  while (w && XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
    if (kids) XFree(kids);
    if (parent == root) return w;
    w = parent;
  }
  return w;
}

int main(int argc, char **argv) {
  if (argc < 2 || !(dpy = XOpenDisplay(NULL))) { fprintf(stderr, "usage: xwin key|hold|repeat|windows|focus|unfocus|activate|close|shot (DISPLAY set)\n"); return 2; }
  if (!strcmp(argv[1], "key")) {
    for (int i = 2; i < argc; i++) press(argv[i]);
  } else if (!strcmp(argv[1], "hold") && argc > 3) {
    hold(argv[2], strtol(argv[3], NULL, 10));
  } else if (!strcmp(argv[1], "repeat") && argc > 3) {
    XAutoRepeatOn(dpy);
    if (!XkbSetAutoRepeatRate(dpy, XkbUseCoreKbd, strtoul(argv[2], NULL, 10), strtoul(argv[3], NULL, 10))) return 1;
    XSync(dpy, False);
  } else if (!strcmp(argv[1], "windows")) {
    Window root, parent, *kids;
    unsigned int n;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
    for (unsigned int i = 0; i < n; i++) {
      XWindowAttributes a;
      char t[1024];
      if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
      title(kids[i], t, sizeof t);
      printf("0x%lx %s\n", kids[i], t);
    }
    if (kids) XFree(kids);
  } else if (!strcmp(argv[1], "focus")) {
    Window w; int revert;
    XGetInputFocus(dpy, &w, &revert);
    printf("0x%lx\n", w > PointerRoot ? top_level(w) : 0UL);
  } else if (!strcmp(argv[1], "unfocus")) {
    XSetInputFocus(dpy, None, RevertToNone, CurrentTime);
    XSync(dpy, False);
  } else if (!strcmp(argv[1], "activate") && argc > 2) {
    XSetInputFocus(dpy, (Window)strtoul(argv[2], NULL, 16), RevertToParent, CurrentTime);
    XSync(dpy, False);
  } else if (!strcmp(argv[1], "close") && argc > 2) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = (Window)strtoul(argv[2], NULL, 16);
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e);
    XSync(dpy, False);
  } else if (!strcmp(argv[1], "shot") && argc > 2) {
    Window r = DefaultRootWindow(dpy);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, r, &a);
    XImage *img = XGetImage(dpy, r, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    FILE *f = fopen(argv[2], "wb");
    if (!img || !f) return 1;
    fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) {
        unsigned long p = XGetPixel(img, x, y);
        unsigned char rgb[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
        fwrite(rgb, 1, 3, f);
      }
    fclose(f);
  } else {
    return 2;
  }
  XCloseDisplay(dpy);
  return 0;
}

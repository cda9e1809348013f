// The few things the shell asks of the operating system directly.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class QApplication;
class QWidget;

namespace qoa::shell::platform {

// Runs fn(arg) on a new thread with that stack size and waits for it to end.
// Returns the system's description of the failure when the thread cannot be
// started (`injected_error`, when not 0, stands for the system's error code).
std::optional<std::string> run_on_thread(std::size_t stack_bytes, void (*fn)(void*), void* arg,
                                         int injected_error);

// Writes to the original standard error, even after silence_stderr().
void write_report(const std::string& text);
// Points standard error (and so every child process's) at the null device.
void silence_stderr();

// Session end and service stop signals (SIGTERM, SIGINT, SIGHUP) call
// `on_end` on the main thread, each time one arrives.
void watch_end_signals(QApplication& app, std::function<void()> on_end);

// Gives the focus to a top-level window that the user asked for from outside
// (a second start), where Qt's own request carries an old timestamp that the
// window system may turn down. Does nothing where Qt's request is enough.
void take_focus(QWidget* window);

// Where the window system hands a held key's repeats on unmarked, or as a release
// and a new press, makes them reach the page as one press and its marked repeats
// (X11: see platform_posix.cpp). Does nothing elsewhere.
void mark_key_repeats(QApplication& app);

// Called by a later start before it asks the running program to come forward:
// where only the foreground process may hand the foreground on, it does so.
void allow_others_to_take_focus();

}  // namespace qoa::shell::platform

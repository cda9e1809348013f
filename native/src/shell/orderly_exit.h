// How the program ends: never with a command of the page left behind. Every
// way out ("Sair", the window system's quit, a session end, SIGTERM, SIGINT,
// SIGHUP) waits until everything the page has sent has been received whole and
// run, and every download it handed over has ended, then ends the event loop
// with exit code 0.
#pragma once

#include <functional>

class QApplication;

namespace qoa::shell {

class MainWindow;

// The longest the program waits for the page's commands on its way out.
inline constexpr int kCommandsSettleLimitMs = 30'000;

// Calls `settled` once the page of `window` has no command left unanswered, or
// once none can come any more (the window or its renderer gone, another
// origin shown), and no download is in progress; or after `limit_ms`. The event loop keeps running meanwhile:
// messages already on their way arrive, the page hands over its large
// arguments, and commands it sends meanwhile are waited for as well.
void when_commands_settled(MainWindow* window, int limit_ms, std::function<void()> settled);

// Hides the window, closes its boxes as their default answer, tells its page
// that the program is leaving, and ends the event loop with exit code 0 once its
// page's commands, operations and downloads have settled. Calls while it waits change nothing.
void exit_when_commands_settled(MainWindow* window);

// True once this application is on its way out (exit_when_commands_settled called).
bool leaving();

// The window system's quit (a session end's among them) takes the same road,
// without the close question; a session's request to save its data waits for
// the page's commands in place.
void route_quit_through_settling(QApplication& app, std::function<MainWindow*()> main_window);

}  // namespace qoa::shell

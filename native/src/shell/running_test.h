// Whether one of the five tests is running, read from the page's own running
// flags by their global names (the page keeps them; the shell only looks).
#pragma once

#include <functional>

class QWebEnginePage;

namespace qoa::shell {

// A page expression that is true while a test runs. Tolerant: a flag that is
// not declared (another page, a page still loading) reads as not running.
extern const char* const kRunningTestProbe;

// A page expression that is true while a battery is under way: a test runs, or
// one of the five test screens is shown (instructions, countdown, closing card,
// the way between two tests), where a reload would lose the stored results.
extern const char* const kBatteryProbe;

// Answers `done` once: what the page says of `probe`, or `true` when it says
// nothing in `timeout_ms` (a page too busy to answer may be running a test).
void probe_page(QWebEnginePage* page, const char* probe, int timeout_ms, std::function<void(bool)> done);

inline void probe_running_test(QWebEnginePage* page, int timeout_ms, std::function<void(bool running)> done) {
    probe_page(page, kRunningTestProbe, timeout_ms, std::move(done));
}

}  // namespace qoa::shell

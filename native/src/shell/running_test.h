// Whether one of the five tests is running, read from the page's own running
// flags by their global names (the page keeps them; the shell only looks).
#pragma once

#include <functional>

class QWebEnginePage;

namespace qoa::shell {

// A page expression that is true while a test runs. Tolerant: a flag that is
// not declared (another page, a page still loading) reads as not running.
extern const char* const kRunningTestProbe;

// Answers `done` once: what the page says, or `true` when it says nothing in
// `timeout_ms` (a page too busy to answer may be running a test).
void probe_running_test(QWebEnginePage* page, int timeout_ms, std::function<void(bool running)> done);

}  // namespace qoa::shell

// Whether one of the five tests is running, read from the page's own running
// flags by their global names (the page keeps them; the shell only looks).
#pragma once

#include <functional>
#include <optional>

class QWebEnginePage;

namespace qoa::shell {

class MainWindow;

// A page expression that is true while a test runs. Tolerant: a flag that is
// not declared (another page, a page still loading) reads as not running.
extern const char* const kRunningTestProbe;

// Where the battery stands, as far as a reload is concerned.
enum class BatteryState {
    none = 0,           // the panel, the form: nothing only the page holds is at stake
    between_tests = 1,  // a test screen shown while no test runs (instructions, countdown,
                        // closing card, between two tests, after the last): stored results
    test_running = 2,   // a test runs: the test itself and the stored results
    no_answer = 3,      // the page said nothing in time: too busy to say
};

// Which of the assessment's writes the page has not made for its results as
// they stand now: each counts once written whole since the results last changed.
struct UnsavedWrites {
    bool results_file = false;
    bool pdf_report = false;
    bool history = false;
    bool any() const { return results_file || pdf_report || history; }
};

// What a reload would meet: where the battery stands and, between tests, what
// is not saved yet (none when the page has no result to lose or does not say).
struct BatteryReading {
    BatteryState state = BatteryState::none;
    std::optional<UnsavedWrites> unsaved;
};

// A page expression that tells the three states apart in one call: an object
// with its BatteryState as `state` (a test running wins over the screen it runs
// on) and, on a test screen, the page's list of what is not saved as `unsaved`.
extern const char* const kBatteryProbe;

// Answers `done` once: what the page says of `probe`, or `true` when it says
// nothing in `timeout_ms` (a page too busy to answer may be running a test).
void probe_page(QWebEnginePage* page, const char* probe, int timeout_ms, std::function<void(bool)> done);

// Answers `done` once with the page's reading by kBatteryProbe, or no_answer
// when it says nothing in `timeout_ms`.
void probe_battery(QWebEnginePage* page, int timeout_ms, std::function<void(const BatteryReading&)> done);

inline void probe_running_test(QWebEnginePage* page, int timeout_ms, std::function<void(bool running)> done) {
    probe_page(page, kRunningTestProbe, timeout_ms, std::move(done));
}

// Runs `then` once no test is running in `window`'s page, looking again every
// second until then (a page that says nothing counts as running), so a box it
// opens never covers the stimuli or takes the patient's keyboard. At once when
// the window is gone or the program is on its way out (nobody is tested then).
void when_no_test_runs(MainWindow* window, std::function<void()> then);

}  // namespace qoa::shell

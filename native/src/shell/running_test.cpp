#include "shell/running_test.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

#include "shell/main_window.h"

namespace qoa::shell {

// The flags of concentrada, seletiva, dividida, alternada and sustentada, in
// battery order; each read on its own so one missing name spoils nothing.
#define QOA_ANY_TEST_RUNNING                                                                  \
    " const on = (read) => { try { return read() === true; } catch (e) { return false; } };" \
    " const running = on(() => isTestRunningConc) || on(() => isTestRunningSeletiva) ||"     \
    " on(() => isTesteDivididaRunning) || on(() => testeAtivoAlternada) ||"                 \
    " on(() => testeAtivoSustentada);"

const char* const kRunningTestProbe = "(() => {" QOA_ANY_TEST_RUNNING " return running; })()";

// 2, 1 and 0 are BatteryState's test_running, between_tests and none. What is
// not saved comes from the page's own account of its writes (gravacoesPendentes:
// null without a result to lose, else the names of the writes still missing).
const char* const kBatteryProbe =
    "(() => {" QOA_ANY_TEST_RUNNING
    " if (running) return { state: 2 };"
    " const shown = (id) => { const el = document.getElementById(id);"
    " return !!el && getComputedStyle(el).display !== 'none'; };"
    " if (!['testeConcentrada', 'testeSeletiva', 'testeDividida',"
    " 'paginaTesteAlternado', 'testeSustentada'].some(shown)) return { state: 0 };"
    " let unsaved = null;"
    " try { const u = gravacoesPendentes(); if (Array.isArray(u)) unsaved = u; } catch (e) {}"
    " return { state: 1, unsaved };"
    "})()";

#undef QOA_ANY_TEST_RUNNING

namespace {

// Runs `probe` and answers `done` once: with the page's value, or with `silent`
// when the page says nothing in `timeout_ms`.
void probe_value(QWebEnginePage* page, const char* probe, int timeout_ms, QVariant silent,
                 std::function<void(const QVariant&)> done) {
    struct State {
        std::function<void(const QVariant&)> done;
        bool answered = false;
        void answer(const QVariant& v) {
            if (answered) return;
            answered = true;
            done(v);
        }
    };
    auto state = std::make_shared<State>(State{std::move(done)});
    if (!page) {
        state->answer(QVariant());
        return;
    }
    page->runJavaScript(QString::fromLatin1(probe), [state](const QVariant& v) { state->answer(v); });
    QTimer::singleShot(timeout_ms, page, [state, silent] { state->answer(silent); });
}

BatteryState battery_state(int v) {
    switch (v) {
        case static_cast<int>(BatteryState::test_running): return BatteryState::test_running;
        case static_cast<int>(BatteryState::between_tests): return BatteryState::between_tests;
        case static_cast<int>(BatteryState::no_answer): return BatteryState::no_answer;
        default: return BatteryState::none;
    }
}

// The page names its writes: "resultados" (the results file), "pdf" (the report's
// PDF) and "historico" (the history entry).
std::optional<UnsavedWrites> unsaved_writes(const QVariant& v) {
    if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
    UnsavedWrites unsaved;
    for (const QVariant& name : v.toList()) {
        const QString n = name.toString();
        if (n == QLatin1String("resultados")) unsaved.results_file = true;
        else if (n == QLatin1String("pdf")) unsaved.pdf_report = true;
        else if (n == QLatin1String("historico")) unsaved.history = true;
        else return std::nullopt;  // a write this shell does not know: not said at all
    }
    return unsaved;
}

BatteryReading battery_reading(const QVariant& v) {
    const QVariantMap m = v.toMap();
    BatteryReading reading{battery_state(m.value(QStringLiteral("state")).toInt())};
    if (reading.state == BatteryState::between_tests) reading.unsaved = unsaved_writes(m.value(QStringLiteral("unsaved")));
    return reading;
}

}  // namespace

void probe_page(QWebEnginePage* page, const char* probe, int timeout_ms, std::function<void(bool)> done) {
    probe_value(page, probe, timeout_ms, QVariant(true),
                [done = std::move(done)](const QVariant& v) { done(v.toBool()); });
}

void probe_battery(QWebEnginePage* page, int timeout_ms, std::function<void(const BatteryReading&)> done) {
    const QVariantMap silent{{QStringLiteral("state"), static_cast<int>(BatteryState::no_answer)}};
    probe_value(page, kBatteryProbe, timeout_ms, silent,
                [done = std::move(done)](const QVariant& v) { done(battery_reading(v)); });
}

namespace {

constexpr int kIdleProbeTimeoutMs = 1000;
// Seldom enough to stay out of the way of a running test's timing.
constexpr int kIdleRecheckMs = 1000;

void wait_for_no_test(QPointer<MainWindow> window, std::function<void()> then) {
    if (!window || window->closing_for_exit()) return then();
    probe_running_test(window->page(), kIdleProbeTimeoutMs, [window, then = std::move(then)](bool running) mutable {
        if (!running || !window || window->closing_for_exit()) return then();
        QTimer::singleShot(kIdleRecheckMs, window,
                           [window, then = std::move(then)]() mutable { wait_for_no_test(window, std::move(then)); });
    });
}

}  // namespace

void when_no_test_runs(MainWindow* window, std::function<void()> then) {
    wait_for_no_test(QPointer<MainWindow>(window), std::move(then));
}

}  // namespace qoa::shell

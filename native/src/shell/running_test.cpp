#include "shell/running_test.h"

#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

namespace qoa::shell {

// The flags of concentrada, seletiva, dividida, alternada and sustentada, in
// battery order; each read on its own so one missing name spoils nothing.
#define QOA_ANY_TEST_RUNNING                                                                  \
    " const on = (read) => { try { return read() === true; } catch (e) { return false; } };" \
    " const running = on(() => isTestRunningConc) || on(() => isTestRunningSeletiva) ||"     \
    " on(() => isTesteDivididaRunning) || on(() => testeAtivoAlternada) ||"                 \
    " on(() => testeAtivoSustentada);"

const char* const kRunningTestProbe = "(() => {" QOA_ANY_TEST_RUNNING " return running; })()";

const char* const kBatteryProbe =
    "(() => {" QOA_ANY_TEST_RUNNING
    " const shown = (id) => { const el = document.getElementById(id);"
    " return !!el && getComputedStyle(el).display !== 'none'; };"
    " return running || ['testeConcentrada', 'testeSeletiva', 'testeDividida',"
    " 'paginaTesteAlternado', 'testeSustentada'].some(shown);"
    "})()";

#undef QOA_ANY_TEST_RUNNING

void probe_page(QWebEnginePage* page, const char* probe, int timeout_ms, std::function<void(bool)> done) {
    struct State {
        std::function<void(bool)> done;
        bool answered = false;
        void answer(bool running) {
            if (answered) return;
            answered = true;
            done(running);
        }
    };
    auto state = std::make_shared<State>(State{std::move(done)});
    if (!page) {
        state->answer(false);
        return;
    }
    page->runJavaScript(QString::fromLatin1(probe),
                        [state](const QVariant& v) { state->answer(v.toBool()); });
    QTimer::singleShot(timeout_ms, page, [state] { state->answer(true); });
}

}  // namespace qoa::shell

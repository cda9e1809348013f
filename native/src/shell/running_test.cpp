#include "shell/running_test.h"

#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

namespace qoa::shell {

// The flags of concentrada, seletiva, dividida, alternada and sustentada, in
// battery order; each read on its own so one missing name spoils nothing.
const char* const kRunningTestProbe =
    "(() => {"
    " const on = (read) => { try { return read() === true; } catch (e) { return false; } };"
    " return on(() => isTestRunningConc) || on(() => isTestRunningSeletiva) ||"
    " on(() => isTesteDivididaRunning) || on(() => testeAtivoAlternada) ||"
    " on(() => testeAtivoSustentada);"
    "})()";

void probe_running_test(QWebEnginePage* page, int timeout_ms, std::function<void(bool)> done) {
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
    page->runJavaScript(QString::fromLatin1(kRunningTestProbe),
                        [state](const QVariant& v) { state->answer(v.toBool()); });
    QTimer::singleShot(timeout_ms, page, [state] { state->answer(true); });
}

}  // namespace qoa::shell

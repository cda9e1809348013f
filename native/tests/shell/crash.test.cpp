// A renderer that ends unexpectedly: the page comes back by itself, a crash loop
// stops at a question to the operator, and no question about the page that went
// stays open over the page that came.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWebEnginePage>

#include <csignal>
#include <vector>

#include "shell/crash_recovery.h"
#include "shell/main_window.h"
#include "shell/reload.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;
using namespace std::chrono_literals;

namespace {

// The title the crash question, the reload question and page alerts share, so crash questions are
// told apart by their text.
const QString kBoxTitle = QStringLiteral("QOA 2.3");

// Kills the page's renderer each time a new one appears, while on.
class RendererKiller {
public:
    // Every 10 ms it looks at the renderer's pid and kills a new one once; last_ keeps it from
    // killing the same pid again, and while off nothing is recorded, so switching on kills the
    // current renderer.
    explicit RendererKiller(QWebEnginePage* page) : page_(page) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 pid = page_->renderProcessPid();
            if (!on || pid <= 0 || pid == last_) return;
            last_ = pid;
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        });
        timer_.start(10);
    }
    bool on = false;

private:
    QWebEnginePage* page_;
    QTimer timer_;
    qint64 last_ = 0;
};

// Keeps only boxes showing the crash text, leaving out other boxes with the same title.
std::vector<QMessageBox*> crash_questions() {
    std::vector<QMessageBox*> found;
    for (QMessageBox* b : boxes_titled(kBoxTitle))
        if (b->text() == QString::fromUtf8(kCrashText)) found.push_back(b);
    return found;
}

}  // namespace

TEST(CrashPolicy, ReloadsAtOnceThenLaterAndAsksWhenCrashesComeCloseTogether) {
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> at;  // when each crash comes
        std::vector<CrashPolicy::Step> expected;
    };
    // The delay of an ask step is never compared.
    const CrashPolicy::Step ask{true, {}};
    auto reload = [](std::chrono::milliseconds delay) { return CrashPolicy::Step{false, delay}; };
    // The delay follows the crashes of the last minute: at 70 s the crash at 0 is over a minute
    // old, so 50, 55 and 70 count as three and give 2 s again, while a fourth within a minute, or
    // a fifth, asks.
    const Case cases[] = {
        {"a crash loop", {0ms, 1s, 3s, 6s}, {reload(0ms), reload(1s), reload(2s), ask}},
        {"crashes a minute apart", {0ms, 61s, 122s, 183s}, {reload(0ms), reload(0ms), reload(0ms), reload(0ms)}},
        {"a crash over a minute old no longer counts", {0ms, 50s, 55s, 70s}, {reload(0ms), reload(1s), reload(2s), reload(2s)}},
        {"still crashing after the question", {0ms, 1s, 2s, 3s, 20s}, {reload(0ms), reload(1s), reload(2s), ask, ask}},
    };
    for (const Case& c : cases) {
        CrashPolicy policy;
        // Crash times are offsets from a fixed start, so the policy is tested without waiting.
        const auto start = CrashPolicy::Clock::now();
        for (size_t i = 0; i < c.at.size(); ++i) {
            const CrashPolicy::Step step = policy.after_crash(start + c.at[i]);
            EXPECT_EQ(step.ask, c.expected[i].ask) << c.name << ", crash " << i + 1;
            if (!step.ask) EXPECT_EQ(step.delay, c.expected[i].delay) << c.name << ", crash " << i + 1;
        }
    }
}

TEST(Crash, ALoopOfCrashesStopsAtAQuestionWhoseAnswersTryAgainOrLeave) {
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads_started = 0, loads_finished = 0, crashes = 0, crashes_before_question = 0, loads_before_question = 0;
    // -1 means the count was never taken, which the check would catch.
    int loads_while_asked = -1;
    QString default_label;
    QStringList labels;
    PageValue answered;
    QElapsedTimer since_sair;
    std::unique_ptr<RendererKiller> killer;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QWebEnginePage* page = w->page();
        // Created off; killing starts only after the first load.
        killer = std::make_unique<RendererKiller>(page);
        QObject::connect(page, &QWebEnginePage::loadStarted, [&] { ++loads_started; });
        // Only successful loads count.
        QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loads_finished += ok; });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, [&] { ++crashes; });
        script.then("page loaded", [&] { return loads_finished == 1; })
            .then("every new renderer killed", [&] {
                killer->on = true;
                return true;
            })
            .then("question", [&] {
                auto found = crash_questions();
                if (found.empty()) return false;
                // Taken when the question first appears, to compare later counts with.
                crashes_before_question = crashes;
                loads_before_question = loads_started;
                default_label = found[0]->defaultButton() ? found[0]->defaultButton()->text() : QString();
                for (QAbstractButton* b : found[0]->buttons()) labels << b->text();
                return true;
            })
            // Time for reloads that should not come while the operator is asked.
            .then("nothing reloads meanwhile", [&, n = 0]() mutable {
                // After 150 polls the loads started since the question are counted; none should
                // have started.
                if (++n < 150) return false;
                loads_while_asked = loads_started - loads_before_question;
                return true;
            })
            .then("Tentar novamente", [&] {
                // Off before the retry, so the page that comes back survives.
                killer->on = false;
                button_labelled(crash_questions()[0], QString::fromUtf8(kCrashRetryLabel))->click();
                return true;
            })
            .then("page back", [&, page] {
                // Waits for the question to close and a second successful load.
                if (!crash_questions().empty() || loads_finished < 2) return false;
                // A host call answered by the new page shows the bridge works after the crash.
                answered.ask(page, "window.__NATIVO__.path.documentDir()");
                return true;
            })
            .then("page answers", [&, page] { return answered.poll(page); })
            .then("crashing again", [&] {
                killer->on = true;
                return true;
            })
            .then("asked again", [] { return !crash_questions().empty(); })
            .then("Sair", [&] {
                button_labelled(crash_questions()[0], QString::fromUtf8(kCrashLeaveLabel))->click();
                // Timed from Sair to the end of the run.
                since_sair.start();
                return true;
            })
            .then("ended by Sair", [] { return false; });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 0) << script.failed_step << " (crashes " << crashes << ", loads " << loads_started << ")";
    // The page came back by itself at first, but not for ever.
    EXPECT_GE(crashes_before_question, 2);
    // At least two crashes reloaded by themselves before the question, and no more than five.
    EXPECT_LE(crashes_before_question, 5);
    EXPECT_EQ(loads_while_asked, 0);
    EXPECT_EQ(labels, QStringList({QString::fromUtf8(kCrashRetryLabel), QString::fromUtf8(kCrashLeaveLabel)}));
    EXPECT_EQ(default_label, QString::fromUtf8(kCrashRetryLabel));
    EXPECT_EQ(answered.value.toMap().value("v").toString().toStdString(), (home.root / "Documents").string());
    // Nothing is left for a page without a renderer to answer: no wait for the drain's limit.
    EXPECT_LT(since_sair.elapsed(), 15'000);
}

// A reload question is open when the renderer dies; the page that comes back must be fresh and the
// question gone.
TEST(Crash, TheReloadQuestionClosesWhenThePageGoes) {
    TempHome home;
    Script script;
    StartupSeams seams;
    int loads = 0, loads_at_crash = 0;
    PageValue fresh;
    seams.after_setup = [&](App& app) {
        MainWindow* w = app.window_by_label("main");
        QWebEnginePage* page = w->page();
        QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { loads += ok; });
        script.then("page loaded", [&] { return loads == 1; })
            .then("reload asked between two tests", [page] {
                // Leaves a marker and shows the test screen, so the reload that follows asks
                // first.
                page->runJavaScript(QStringLiteral(
                    "window.__marca = 1; document.getElementById('telaPainel').style.display = 'none';"
                    " document.getElementById('testeConcentrada').style.display = 'block';"));
                page->action(QWebEnginePage::Reload)->trigger();
                return true;
            })
            .then("question", [w] { return w->reload_question() && w->reload_question()->isVisible(); })
            .then("renderer killed", [&, page] {
                // Loads so far, so the next step can wait for one after the crash.
                loads_at_crash = loads;
                ::kill(static_cast<pid_t>(page->renderProcessPid()), SIGKILL);
                return true;
            })
            .then("page back", [&, page] {
                if (loads <= loads_at_crash) return false;
                // A fresh document has no marker.
                fresh.ask(page, "window.__marca === undefined");
                return true;
            })
            .then("fresh panel", [&, page] { return fresh.poll(page); })
            .then("question gone", [&] {
                // No box with the shared title is left, so the reload question has closed.
                if (!boxes_titled(kBoxTitle).empty()) return false;
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_EQ(fresh.value.toMap().value("v"), QVariant(true));
}

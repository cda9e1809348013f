#include "shell/reload.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "shell/close_listener.h"
#include "shell/main_window.h"
#include "shell/running_test.h"

namespace qoa::shell {

namespace {

// Long enough for a busy page to answer; a page that does not is asked about.
constexpr int kProbeTimeoutMs = 1000;
// How often an open question looks whether a test has started under it: the
// first stimuli of a test that starts by itself stay covered at most this long.
constexpr int kWatchMs = 250;

// Closes `box` as Cancelar, handing the keyboard back to the test when the box had it.
void withdraw(const QPointer<MainWindow>& w, QMessageBox* box) {
    const bool had_keyboard = QApplication::activeWindow() == box;
    box->close();
    if (had_keyboard && w) w->activateWindow();
}

// While the question is open, whether a test has started under it.
void withdraw_once_a_test_runs(QPointer<MainWindow> w, QPointer<QMessageBox> box) {
    QTimer::singleShot(kWatchMs, box, [w, box] {
        if (!w || !box) return;
        probe_battery(w->page(), kProbeTimeoutMs, [w, box](const BatteryReading& reading) {
            if (!w || !box) return;
            if (reading.state == BatteryState::test_running) return withdraw(w, box);
            withdraw_once_a_test_runs(w, box);
        });
    });
}

}  // namespace

QString reload_between_tests_text(const std::optional<UnsavedWrites>& unsaved) {
    if (!unsaved) return QString::fromUtf8(kReloadBetweenTestsText);
    if (!unsaved->any()) return QString::fromUtf8(kReloadAllSavedText);
    QStringList missing;
    if (unsaved->results_file) missing << QStringLiteral("o arquivo de resultados");
    if (unsaved->pdf_report) missing << QString::fromUtf8("o relat\u00f3rio em PDF");
    if (unsaved->history) missing << QString::fromUtf8("o registro no hist\u00f3rico de pacientes");
    const QString heading = missing.size() == 1 ? QString::fromUtf8("Ainda n\u00e3o foi salvo:")
                                                : QString::fromUtf8("Ainda n\u00e3o foram salvos:");
    return QString::fromUtf8("A avalia\u00e7\u00e3o est\u00e1 em andamento. ") + heading + QStringLiteral("\n\u2022 ") +
           missing.join(QStringLiteral("\n\u2022 ")) +
           QString::fromUtf8("\n\nSe a p\u00e1gina for recarregada, o que n\u00e3o foi salvo ser\u00e1 perdido."
                             "\n\nDeseja realmente recarregar?");
}

void request_reload(MainWindow* window) {
    if (!window) return;
    QPointer<MainWindow> w(window);
    probe_battery(window->page(), kProbeTimeoutMs, [w](const BatteryReading& reading) {
        if (!w) return;
        QMessageBox* open = w->reload_question();
        switch (reading.state) {
            case BatteryState::test_running:
                // The stop button ends a running test; a question open from before goes.
                if (open) withdraw(w, open);
                return;
            case BatteryState::none:
                if (!open) w->page()->reload_now();
                break;
            case BatteryState::between_tests:
            case BatteryState::no_answer:
                if (!open) {
                    confirm_reload(w, reading);
                    return;
                }
                break;
        }
        if (open) {
            open->raise();
            open->activateWindow();
        }
    });
}

QMessageBox* confirm_reload(MainWindow* window, const BatteryReading& reading) {
    QPointer<MainWindow> w(window);
    const QString text = reading.state == BatteryState::between_tests ? reload_between_tests_text(reading.unsaved)
                                                                      : QString::fromUtf8(kReloadText);
    QMessageBox* box = cancel_first_question(QMessageBox::Question, default_box_title(),
                                             text, QStringLiteral("Recarregar"), window,
                                             [w](QMessageBox*) {
                                                 if (w) w->page()->reload_now();
                                             });
    window->set_reload_question(box);
    box->show();
    withdraw_once_a_test_runs(w, box);
    return box;
}

}  // namespace qoa::shell

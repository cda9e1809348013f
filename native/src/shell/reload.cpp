#include "shell/reload.h"

#include <QMessageBox>
#include <QPointer>

#include "shell/close_listener.h"
#include "shell/main_window.h"
#include "shell/running_test.h"

namespace qoa::shell {

// Long enough for a busy page to answer; a page that does not is asked about.
constexpr int kProbeTimeoutMs = 1000;

void request_reload(MainWindow* window) {
    if (!window) return;
    if (QMessageBox* open = window->reload_question()) {
        open->raise();
        open->activateWindow();
        return;
    }
    QPointer<MainWindow> w(window);
    probe_battery(window->page(), kProbeTimeoutMs, [w](BatteryState state) {
        if (!w) return;
        if (state == BatteryState::none) w->page()->reload_now();
        else if (!w->reload_question()) confirm_reload(w, state);
    });
}

QMessageBox* confirm_reload(MainWindow* window, BatteryState state) {
    QPointer<MainWindow> w(window);
    const char* text = state == BatteryState::between_tests ? kReloadBetweenTestsText : kReloadText;
    QMessageBox* box = cancel_first_question(QMessageBox::Question, default_box_title(),
                                             QString::fromUtf8(text), QStringLiteral("Recarregar"), window,
                                             [w](QMessageBox*) {
                                                 if (w) w->page()->reload_now();
                                             });
    window->set_reload_question(box);
    box->show();
    return box;
}

}  // namespace qoa::shell

/*
 * Every close request of the main window is refused and turned into a non-modal question.
 * setup_close_listener installs an event filter owned by the window; the filter passes the
 * window's events to on_close_requested, which ignores a Close event and schedules confirm_close
 * on the event loop. confirm_close builds its box through cancel_first_question, and only the
 * "Sair" button goes on to exit_when_commands_settled.
 */
#include "shell/close_listener.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "shell/app.h"
#include "shell/box_text.h"
#include "shell/main_window.h"
#include "shell/orderly_exit.h"

namespace qoa::shell {

namespace {

class CloseListener : public QObject {
public:
    // Parented to the window, so Qt deletes the filter together with the window it watches.
    CloseListener(WindowHandle window) : QObject(window.data()), window_(std::move(window)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_.data()) return on_close_requested(window_, event);
        return false;
    }

private:
    WindowHandle window_;
};

}  // namespace

std::optional<std::string> setup_close_listener(App& app) {
    MainWindow* found = app.window_by_label(kMainWindowLabel);
    // Returned as the set-up step's error; no filter is installed.
    if (!found) return std::string("window `main` not found");
    WindowHandle handle(found);
    found->installEventFilter(new CloseListener(handle));
    return std::nullopt;
}

bool on_close_requested(const WindowHandle& window, QEvent* event) {
    if (event->type() != QEvent::Close) return false;
    event->ignore();  // the window stays open
    // The copy is captured by the timer lambda; as a QPointer it turns null if the window is
    // destroyed before the question runs or is answered.
    WindowHandle task_handle = window;
    // Asked from the loop, not from inside the close event: the listener returns at once.
    QTimer::singleShot(0, QCoreApplication::instance(), [task_handle] { confirm_close(task_handle); });
    return true;
}

QMessageBox* cancel_first_question(QMessageBox::Icon icon, const QString& title, const QString& text,
                                   const QString& go_label, QWidget* parent,
                                   std::function<void(QMessageBox*)> on_go) {
    auto* box = new QMessageBox(icon, title, wrappable_box_text(text), QMessageBox::NoButton, parent);
    QPushButton* go = box->addButton(go_label, QMessageBox::AcceptRole);
    QPushButton* cancelar = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box->setDefaultButton(cancelar);
    box->setEscapeButton(cancelar);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is the connection's context, so the connection ends with it; "Cancelar", Escape or
    // closing the box run nothing, and WA_DeleteOnClose frees it.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, go, on_go = std::move(on_go)](QAbstractButton* clicked) {
                         if (clicked == go) on_go(box);
                     });
    return box;
}

QMessageBox* confirm_close(WindowHandle window) {
    // A null parent gives the box no owner window, so it blocks no window.
    QMessageBox* box = cancel_first_question(
        QMessageBox::Information, QString::fromUtf8(kCloseTitle), QString::fromUtf8(kCloseText),
        QStringLiteral("Sair"), nullptr, [window](QMessageBox* answered) {
            // Window already destroyed: nothing to wait for or end.
            if (!window) return;
            // Ends the loop without a new close request, once the page's commands
            // are done; the window goes in the teardown.
            exit_when_commands_settled(window);
            answered->hide();
        });
    box->show();
    return box;
}

}  // namespace qoa::shell

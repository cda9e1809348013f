#include "shell/crash_recovery.h"

#include <QMessageBox>
#include <QPushButton>

#include "shell/main_window.h"

namespace qoa::shell {

CrashPolicy::Step CrashPolicy::after_crash(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() > kWindow) recent_.pop_front();
    recent_.push_back(now);
    const auto crashes = static_cast<int>(recent_.size());
    if (crashes >= kCrashesBeforeAsking) return {true, {}};
    // 0, 1 s, 2 s...: a page that crashes right after its load does not spin the program.
    if (crashes == 1) return {false, {}};
    return {false, std::chrono::milliseconds(1000 << (crashes - 2))};
}

QMessageBox* ask_after_crashes(QWidget* parent, std::function<void()> try_again, std::function<void()> leave) {
    auto* box = new QMessageBox(QMessageBox::Warning, default_box_title(), QString::fromUtf8(kCrashText),
                                QMessageBox::NoButton, parent);
    QPushButton* retry = box->addButton(QString::fromUtf8(kCrashRetryLabel), QMessageBox::AcceptRole);
    QAbstractButton* sair = box->addButton(QString::fromUtf8(kCrashLeaveLabel), QMessageBox::DestructiveRole);
    box->setDefaultButton(retry);
    box->setEscapeButton(retry);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closed any other way (the window system's close) it counts as "Tentar novamente":
    // a window left without its page is no state for a patient session.
    QObject::connect(box, &QDialog::finished, box,
                     [box, sair, try_again = std::move(try_again), leave = std::move(leave)] {
                         if (box->clickedButton() == sair) leave();
                         else try_again();
                     });
    return box;
}

}  // namespace qoa::shell

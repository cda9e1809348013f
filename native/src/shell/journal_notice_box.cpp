/*
 * Builds the warning text for journals set aside after cut writes, and shows it in a non-modal box
 * over the main window. add may run on any thread: it appends under the mutex, then queues
 * show_when_possible on the application's loop through a weak pointer, so an object already
 * destroyed is never touched. show_when_possible needs a window and no wait already set up; once
 * no test runs, it takes all pending notices at once, so notices that arrived meanwhile share one
 * box.
 */
#include "shell/journal_notice_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>

#include "shell/box_text.h"
#include "shell/main_window.h"
#include "shell/orderly_exit.h"
#include "shell/running_test.h"

namespace qoa::shell {

namespace {

QString text_of(const std::string& s) { return QString::fromStdString(s); }

QString paragraph(const core::JournalNotice& n) {
    const QString file = text_of(n.file);
    const QString kept_at = text_of(n.kept_at);
    // written_by_another says the file keeps the other program's text; any other reason says the
    // file was replaced or removed. Both wordings name where the old text is kept.
    if (n.why == core::AsideReason::written_by_another)
        return QStringLiteral("O arquivo %1 foi alterado por outro programa depois que uma grava\u00e7\u00e3o deste "
                              "programa nele foi interrompida. Ele ficou como o outro programa o deixou; o texto que "
                              "ele tinha antes est\u00e1 guardado em %2.")
            .arg(file, kept_at);
    return QStringLiteral("O arquivo %1 foi substitu\u00eddo ou removido depois que uma grava\u00e7\u00e3o deste "
                          "programa nele foi interrompida. Outro nome do mesmo arquivo pode ter ficado com a "
                          "grava\u00e7\u00e3o incompleta; o texto que ele tinha antes est\u00e1 guardado em %2.")
        .arg(file, kept_at);
}

// The folder of a journal set aside, as its path names it.
QString folder_of(const std::string& kept_at) {
    const QString p = text_of(kept_at);
    // Cuts at whichever separator comes last, so both path styles work: "a/b\c.json" gives 3 for
    // the backslash and 1 for the slash, so the result is "a/b". No separator, or one at index 0,
    // leaves the whole path.
    const qsizetype sep = std::max(p.lastIndexOf(QLatin1Char('/')), p.lastIndexOf(QLatin1Char('\\')));
    return sep > 0 ? p.left(sep) : p;
}

}  // namespace

QString journal_notice_text(const std::vector<core::JournalNotice>& notices) {
    QStringList parts;
    int older_removed = 0;
    for (const core::JournalNotice& n : notices) {
        parts << paragraph(n);
        older_removed += n.older_removed;
    }
    // Counts from every notice are summed, but the folder is taken only from the last notice's
    // path.
    if (older_removed > 0 && !notices.empty()) {
        const QString folder = folder_of(notices.back().kept_at);
        const QString gone = older_removed == 1
                                 ? QStringLiteral("a c\u00f3pia mais antiga foi removida")
                                 : QStringLiteral("as %1 c\u00f3pias mais antigas foram removidas").arg(older_removed);
        parts << QStringLiteral("A pasta %1 guarda s\u00f3 as %2 c\u00f3pias mais recentes: %3.")
                     .arg(folder)
                     .arg(core::max_journals_aside)
                     .arg(gone);
    }
    return parts.join(QStringLiteral("\n\n"));
}

void JournalNoticeBox::add(const core::JournalNotice& notice) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.push_back(notice);
    }
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application the notice stays pending until window_up shows it.
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [weak = std::weak_ptr<JournalNoticeBox>(shared_from_this())] {
            if (auto self = weak.lock()) self->show_when_possible();
        },
        Qt::QueuedConnection);
}

void JournalNoticeBox::window_up(MainWindow* window) {
    window_ = window;
    show_when_possible();
}

void JournalNoticeBox::show_when_possible() {
    if (!window_ || waiting_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (pending_.empty()) return;
    }
    // Blocks a second wait while one is pending; the callback clears it before taking the notices,
    // so later adds start a fresh wait.
    waiting_ = true;
    // Never over a running test: the box would cover the stimuli and take the keys.
    when_no_test_runs(window_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->waiting_ = false;
        std::vector<core::JournalNotice> notices;
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            notices.swap(self->pending_);
        }
        // Nobody to read a notice on the way out: standard error has it.
        if (notices.empty() || !self->window_ || leaving()) return;
        auto* box = new QMessageBox(QMessageBox::Warning, default_box_title(),
                                    wrappable_box_text(journal_notice_text(notices)), QMessageBox::Ok, self->window_);
        box->setWindowModality(Qt::NonModal);
        // The box frees itself when closed; as a child of the window it also goes when the window
        // goes.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
}

}  // namespace qoa::shell

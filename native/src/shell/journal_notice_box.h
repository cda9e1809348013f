// The journals of cut writes set aside at start or by a read (rollback_journal.h),
// told where the operator looks: a native box titled as the program's boxes are,
// once the main window is up and no test runs, naming each file and where its old
// text is kept. Notices that come together share one box.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

#include "core/rollback_journal.h"

namespace qoa::shell {

class MainWindow;

// The box's text for `notices`, in the order they came.
QString journal_notice_text(const std::vector<core::JournalNotice>& notices);

class JournalNoticeBox : public std::enable_shared_from_this<JournalNoticeBox> {
public:
    // Keeps `notice` for the next box. Any thread; the application's loop shows it.
    void add(const core::JournalNotice& notice);
    // The window the boxes belong to is up: what was kept before is shown. Main thread.
    void window_up(MainWindow* window);

private:
    void show_when_possible();

    std::mutex lock_;
    std::vector<core::JournalNotice> pending_;
    QPointer<MainWindow> window_;
    bool waiting_ = false;  // a box waits for a running test's end
};

}  // namespace qoa::shell

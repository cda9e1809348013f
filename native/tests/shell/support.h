// Shared helpers of the shell tests: a temporary home per test, a script of steps
// run inside the application's event loop, and page expressions read back.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/orderly_exit.h"
#include "shell/startup.h"

namespace qoa::shell::test_support {

// HOME, XDG folders, Desktop and Documents in a fresh temporary folder.
struct TempHome {
    std::filesystem::path root;
    TempHome() {
        char tmpl[] = "/tmp/qoa-shell-test-XXXXXX";
        root = ::mkdtemp(tmpl);
        for (const char* d : {"Desktop", "Documents", ".config", ".local/share", ".cache"})
            std::filesystem::create_directories(root / d);
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// The steps of a script that ends with the program's own orderly exit: that exit
// may wait as long as the program waits for the page's commands, and a step that
// gave up sooner would itself cut off what the page was still writing.
inline constexpr int kUntilOrderlyExitMs = kCommandsSettleLimitMs + 10'000;

// Runs each step in turn, polling it until it returns true. A step that does
// not get there in time ends the loop with exit code 99 and names itself. The
// time is generous: on a loaded machine a first page load alone can take 20 s.
class Script {
public:
    using Step = std::function<bool()>;
    Script& then(std::string name, Step step) {
        steps_.push_back({std::move(name), std::move(step)});
        return *this;
    }
    void start(int timeout_ms = 60000) {
        timeout_ms_ = timeout_ms;
        next();
    }
    std::string failed_step;
    bool finished = false;

private:
    void next() {
        if (index_ >= steps_.size()) {
            finished = true;
            return;
        }
        elapsed_ = 0;
        poll();
    }
    void poll() {
        if (steps_[index_].second()) {
            ++index_;
            QTimer::singleShot(0, [this] { next(); });
            return;
        }
        elapsed_ += 20;
        if (elapsed_ > timeout_ms_) {
            failed_step = steps_[index_].first;
            QCoreApplication::exit(99);
            return;
        }
        QTimer::singleShot(20, [this] { poll(); });
    }
    std::vector<std::pair<std::string, Step>> steps_;
    size_t index_ = 0;
    int elapsed_ = 0;
    int timeout_ms_ = 60000;
};

// The visible message boxes with that title, oldest first.
inline std::vector<QMessageBox*> boxes_titled(const QString& title) {
    std::vector<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->windowTitle() == title)
            found.push_back(b);
    return found;
}

// A box's text as the page or the shell wrote it, without the invisible places
// where its long words may wrap.
inline QString written_text(const QMessageBox* box) { return box->text().remove(QChar(0x200B)); }

inline QAbstractButton* button_labelled(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) return b;
    return nullptr;
}

// Runs a page expression and keeps its value once it has settled: {v} or {e}.
struct PageValue {
    QVariant value;
    bool done = false;
    int polls_answered = 0;  // page answers to poll(), settled or not
    QString slot = QStringLiteral("__v%1").arg(next_slot()++);
    void ask(QWebEnginePage* page, const QString& expression) {
        done = false;
        page->runJavaScript(QStringLiteral("window.%2 = undefined; Promise.resolve().then(() => %1)"
                                           ".then(v => { window.%2 = {v}; }, e => { window.%2 = {e: String(e)}; });")
                                .arg(expression, slot));
    }
    bool poll(QWebEnginePage* page) {
        page->runJavaScript(QStringLiteral("window.") + slot, [this](const QVariant& v) {
            ++polls_answered;
            if (v.isValid() && !v.isNull()) {
                value = v;
                done = true;
            }
        });
        return done;
    }
    static int& next_slot() {
        static int n = 0;
        return n;
    }
};

inline int run_app(StartupSeams seams) {
    static char name[] = "qoa_shell_tests";
    char* argv[] = {name, nullptr};
    seams.keep_stderr = true;
    return run_main(1, argv, seams);
}

}  // namespace qoa::shell::test_support

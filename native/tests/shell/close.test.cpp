// The close question: every close request is refused and asked about; only
// "Sair" ends the application, with exit code 0.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWebEngineView>

#include "shell/close_listener.h"
#include "shell/main_window.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;

namespace {

const QString kTitle = QString::fromUtf8("QOA 2.3 \u2014 Fechar");

MainWindow* main_window(App& app) { return app.window_by_label("main"); }

}  // namespace

TEST(CloseQuestion, CancelarEscapeAndStrayKeysLeaveTheApplicationRunning) {
    TempHome home;
    Script script;
    bool still_open_after_cancel = false, still_open_after_escape = false, still_open_after_keys = false;
    QString text;
    QStringList labels;
    bool ownerless = false, non_modal = false;
    App* app_ptr = nullptr;
    StartupSeams seams;
    seams.after_setup = [&](App& app) {
        app_ptr = &app;
        script
            .then("close request refused", [&] {
                main_window(app)->close();
                return main_window(app)->isVisible();
            })
            .then("question shown", [&] {
                auto boxes = boxes_titled(kTitle);
                if (boxes.size() != 1) return false;
                text = boxes[0]->text();
                for (auto* b : boxes[0]->buttons()) labels << b->text();
                ownerless = boxes[0]->parentWidget() == nullptr;
                non_modal = boxes[0]->windowModality() == Qt::NonModal;
                return true;
            })
            .then("Cancelar", [&] {
                button_labelled(boxes_titled(kTitle)[0], QStringLiteral("Cancelar"))->click();
                return true;
            })
            .then("question gone, window open", [&] {
                still_open_after_cancel = main_window(app) && main_window(app)->isVisible();
                return boxes_titled(kTitle).empty();
            })
            .then("second close request", [&] {
                main_window(app)->close();
                return true;
            })
            .then("second question", [&] { return boxes_titled(kTitle).size() == 1; })
            .then("Escape", [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(boxes_titled(kTitle)[0], &press);
                return true;
            })
            .then("question gone after Escape", [&] {
                still_open_after_escape = main_window(app) && main_window(app)->isVisible();
                return boxes_titled(kTitle).empty();
            })
            .then("third close request", [&] {
                main_window(app)->close();
                return true;
            })
            .then("third question", [&] { return boxes_titled(kTitle).size() == 1; })
            .then("stray Enter and space", [&] {
                QMessageBox* box = boxes_titled(kTitle)[0];
                QWidget* target = box->focusWidget() ? box->focusWidget() : box;
                for (int key : {Qt::Key_Return, Qt::Key_Space}) {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
                    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
                    QApplication::sendEvent(target, &press);
                    QApplication::sendEvent(target, &release);
                }
                return true;
            })
            .then("still running", [&] {
                still_open_after_keys = main_window(app) && main_window(app)->isVisible();
                return boxes_titled(kTitle).empty();
            })
            .then("end", [&] {
                QCoreApplication::exit(7);  // nothing else ended the loop
                return true;
            });
        script.start();
    };
    const int code = run_app(seams);
    EXPECT_EQ(script.failed_step, "");
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(still_open_after_cancel);
    EXPECT_TRUE(still_open_after_escape);
    EXPECT_TRUE(still_open_after_keys);
    EXPECT_EQ(text.toStdString(),
              "Os resultados dos testes ser\u00e3o perdidos se n\u00e3o foram salvos.\n\nDeseja realmente sair?");
    EXPECT_EQ(labels, (QStringList{"Sair", "Cancelar"}));
    EXPECT_TRUE(ownerless);
    EXPECT_TRUE(non_modal);
}

TEST(CloseQuestion, EachRequestAsksOnItsOwnAndSairExitsWithZero) {
    TempHome home;
    Script script;
    StartupSeams seams;
    size_t open_after_cancel = 0;
    seams.after_setup = [&](App& app) {
        script
            .then("two close requests", [&] {
                main_window(app)->close();
                main_window(app)->close();
                return true;
            })
            .then("two questions", [&] { return boxes_titled(kTitle).size() == 2; })
            .then("Cancelar in the first", [&] {
                button_labelled(boxes_titled(kTitle)[0], QStringLiteral("Cancelar"))->click();
                return true;
            })
            .then("the other stays", [&] {
                open_after_cancel = boxes_titled(kTitle).size();
                return open_after_cancel == 1;
            })
            .then("Sair", [&] {
                button_labelled(boxes_titled(kTitle)[0], QStringLiteral("Sair"))->click();
                return true;
            })
            .then("loop ended by Sair", [] { return false; });
        script.start(10000);
    };
    const int code = run_app(seams);
    EXPECT_EQ(code, 0) << "failed at: " << script.failed_step;
    EXPECT_EQ(open_after_cancel, 1u);
}

TEST(CloseQuestion, OtherWindowEventsAskNothing) {
    TempHome home;
    Script script;
    StartupSeams seams;
    seams.after_setup = [&](App& app) {
        script
            .then("resize, minimise, restore", [&] {
                main_window(app)->showNormal();
                main_window(app)->resize(900, 700);
                main_window(app)->showMinimized();
                main_window(app)->showMaximized();
                return true;
            })
            .then("settle", [n = 0]() mutable { return ++n > 10; })
            .then("no question", [&] {
                EXPECT_TRUE(boxes_titled(kTitle).empty());
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
}

TEST(CloseQuestion, CanBeAnsweredWhileAPageAlertIsOpen) {
    TempHome home;
    Script script;
    StartupSeams seams;
    bool alert_still_open = false, alert_window_modal = false;
    seams.after_setup = [&](App& app) {
        script
            .then("page loaded", [&] { return !main_window(app)->page()->title().isEmpty(); })
            .then("alert", [&] {
                main_window(app)->page()->runJavaScript(QStringLiteral("alert('Teste em andamento')"));
                return true;
            })
            .then("alert up", [&] {
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.empty()) return false;
                // Modal to the main window only: the ownerless question is not blocked by it.
                alert_window_modal = boxes[0]->windowModality() == Qt::WindowModal;
                return true;
            })
            .then("close request", [&] {
                main_window(app)->close();
                return true;
            })
            .then("question up", [] { return boxes_titled(kTitle).size() == 1; })
            .then("Cancelar", [] {
                button_labelled(boxes_titled(kTitle)[0], QStringLiteral("Cancelar"))->click();
                return true;
            })
            .then("question gone", [&] {
                if (!boxes_titled(kTitle).empty()) return false;
                alert_still_open = !boxes_titled(QStringLiteral("QOA 2.3")).empty();
                boxes_titled(QStringLiteral("QOA 2.3"))[0]->buttons().first()->click();
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;
    EXPECT_TRUE(alert_still_open);
    EXPECT_TRUE(alert_window_modal);
}

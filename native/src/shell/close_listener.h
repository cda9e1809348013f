// Window-close confirmation: every close request of the main window is refused
// and answered with a question of its own; only "Sair" ends the application.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <QMessageBox>

#include <functional>
#include <optional>
#include <string>

namespace qoa::shell {

class App;
class MainWindow;

using WindowHandle = QPointer<MainWindow>;

inline constexpr const char* kCloseTitle = "QOA 2.3 \u2014 Fechar";
inline constexpr const char* kCloseText =
    "Os resultados dos testes ser\u00e3o perdidos se n\u00e3o foram salvos.\n\nDeseja realmente sair?";

// Attaches on_close_requested to the window labelled "main".
std::optional<std::string> setup_close_listener(App& app);

// Called for every event of the main window; true when the event was taken.
bool on_close_requested(const WindowHandle& window, QEvent* event);

// A non-modal question that leaves everything as it is unless `go_label` is
// pressed (then `on_go` gets the box): "Cancelar" is its default and Escape
// button, so a stray key press of the patient (Enter, space) never answers it.
// Deletes itself when closed; shown by the caller.
QMessageBox* cancel_first_question(QMessageBox::Icon icon, const QString& title, const QString& text,
                                   const QString& go_label, QWidget* parent,
                                   std::function<void(QMessageBox*)> on_go);

// Shows the question for one close request, without an owner and without
// blocking anything; "Sair" ends the event loop with exit code 0 once the
// page's commands are done.
QMessageBox* confirm_close(WindowHandle window);

}  // namespace qoa::shell

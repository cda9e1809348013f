// Window-close confirmation: every close request of the main window is refused
// and answered with a question of its own; only "Sair" ends the application.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

class QMessageBox;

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

// Shows the question for one close request, without an owner and without
// blocking anything; "Sair" ends the event loop with exit code 0.
QMessageBox* confirm_close(WindowHandle window);

}  // namespace qoa::shell

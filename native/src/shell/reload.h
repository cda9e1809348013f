// Reloading the page (F5, Ctrl+R, the context menu): at once when no test is
// running, otherwise only after a question whose default answer keeps the test.
#pragma once

class QMessageBox;

namespace qoa::shell {

class MainWindow;

inline constexpr const char* kReloadText =
    "Um teste est\u00e1 em andamento. Se a p\u00e1gina for recarregada, o teste ser\u00e1 interrompido "
    "e os resultados que n\u00e3o foram salvos ser\u00e3o perdidos.\n\nDeseja realmente recarregar?";

// Reloads the window's page, asking first while a test is running. A request
// while the question is open brings that question forward instead.
void request_reload(MainWindow* window);

// The question for a reload during a test; "Recarregar" reloads, any other
// answer (Cancelar, Escape, a stray Enter or space) leaves the page alone.
QMessageBox* confirm_reload(MainWindow* window);

}  // namespace qoa::shell

// Reloading the page (F5, Ctrl+R, the context menu): at once on the panel and the
// form, otherwise (a test running, or a test screen shown between two tests)
// only after a question whose default answer keeps the battery.
#pragma once

class QMessageBox;

namespace qoa::shell {

class MainWindow;

inline constexpr const char* kReloadText =
    "A avalia\u00e7\u00e3o est\u00e1 em andamento. Se a p\u00e1gina for recarregada, o teste em curso ser\u00e1 "
    "interrompido e os resultados que n\u00e3o foram salvos ser\u00e3o perdidos.\n\nDeseja realmente recarregar?";

// Reloads the window's page, asking first while a battery is under way. A request
// while the question is open brings that question forward instead.
void request_reload(MainWindow* window);

// The question for a reload during a test; "Recarregar" reloads, any other
// answer (Cancelar, Escape, a stray Enter or space) leaves the page alone.
QMessageBox* confirm_reload(MainWindow* window);

}  // namespace qoa::shell

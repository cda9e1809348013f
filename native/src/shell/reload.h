// Reloading the page (F5, Ctrl+R, the context menu): at once on the panel and the
// form; on a test screen between two tests or after the last, only after a question
// whose default answer keeps the battery; while a test runs, not at all (its stop
// button ends it), so nothing covers the stimuli or takes the patient's keyboard.
#pragma once

#include "shell/running_test.h"

class QMessageBox;

namespace qoa::shell {

class MainWindow;

// The question when the page is too busy to say whether a test runs.
inline constexpr const char* kReloadText =
    "A avalia\u00e7\u00e3o est\u00e1 em andamento. Se a p\u00e1gina for recarregada, o teste em curso ser\u00e1 "
    "interrompido e os resultados que n\u00e3o foram salvos ser\u00e3o perdidos.\n\nDeseja realmente recarregar?";

// The question on a test screen while no test runs: only the stored results are at stake.
inline constexpr const char* kReloadBetweenTestsText =
    "A avalia\u00e7\u00e3o est\u00e1 em andamento. Se a p\u00e1gina for recarregada, os resultados dos testes "
    "j\u00e1 realizados que n\u00e3o foram salvos ser\u00e3o perdidos.\n\nDeseja realmente recarregar?";

// Reloads the window's page, asking first on a test screen, doing nothing while a
// test runs. A request while the question is open brings that question forward.
void request_reload(MainWindow* window);

// The question for a reload in `state` (between_tests or no_answer);
// "Recarregar" reloads, any other answer (Cancelar, Escape, a stray Enter or
// space) leaves the page alone. It goes by itself, as Cancelar, once a test runs
// (a countdown that ended, a start pressed meanwhile).
QMessageBox* confirm_reload(MainWindow* window, BatteryState state);

}  // namespace qoa::shell

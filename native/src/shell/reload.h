// Reloading the page (F5, Ctrl+R, the context menu): at once on the panel and the
// form; on a test screen between two tests or after the last, only after a question
// whose default answer keeps the battery; while a test runs, not at all (its stop
// button ends it), so nothing covers the stimuli or takes the patient's keyboard.
#pragma once

#include "shell/running_test.h"

class QMessageBox;
class QString;

namespace qoa::shell {

class MainWindow;

// The question when the page is too busy to say whether a test runs.
inline constexpr const char* kReloadText =
    "A avalia\u00e7\u00e3o est\u00e1 em andamento. Se a p\u00e1gina for recarregada, o teste em curso ser\u00e1 "
    "interrompido e os resultados que n\u00e3o foram salvos ser\u00e3o perdidos.\n\nDeseja realmente recarregar?";

// The question on a test screen while no test runs, when the page does not say
// what of its results is saved (no result stored yet): only those are at stake.
inline constexpr const char* kReloadBetweenTestsText =
    "A avalia\u00e7\u00e3o est\u00e1 em andamento. Se a p\u00e1gina for recarregada, os resultados dos testes "
    "j\u00e1 realizados que n\u00e3o foram salvos ser\u00e3o perdidos.\n\nDeseja realmente recarregar?";

// The question on a test screen once the results as they stand are in the results
// file, the PDF report and the history: a reload loses nothing.
inline constexpr const char* kReloadAllSavedText =
    "Os resultados desta avalia\u00e7\u00e3o j\u00e1 foram salvos no arquivo de resultados, no relat\u00f3rio em "
    "PDF e no hist\u00f3rico de pacientes. Nada ser\u00e1 perdido se a p\u00e1gina for recarregada.\n\n"
    "Deseja recarregar?";

// The question on a test screen while no test runs: kReloadBetweenTestsText when
// the page does not say, kReloadAllSavedText when nothing is unsaved, and else
// one that names each write still missing.
QString reload_between_tests_text(const std::optional<UnsavedWrites>& unsaved);

// Reloads the window's page, asking first on a test screen, doing nothing while a
// test runs. A request while the question is open brings that question forward.
void request_reload(MainWindow* window);

// The question for a reload that met `reading` (between_tests or no_answer);
// "Recarregar" reloads, any other answer (Cancelar, Escape, a stray Enter or
// space) leaves the page alone. It goes by itself, as Cancelar, once a test runs
// (a countdown that ended, a start pressed meanwhile).
QMessageBox* confirm_reload(MainWindow* window, const BatteryReading& reading);

}  // namespace qoa::shell

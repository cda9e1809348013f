// A journal of a cut write set aside at start is told where the operator looks: one
// native box titled as the program's boxes are, once the window is up, naming the file
// and where its old text is kept, and saying when older copies went to keep the bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/rollback_journal.h"
#include "shell/journal_notice_box.h"
#include "shell/main_window.h"
#include "support.h"

using namespace qoa::shell;
using namespace qoa::shell::test_support;
namespace fs = std::filesystem;

namespace {

// Writes the bytes as given and truncates any earlier contents; the temporary stream closes at the
// end of the statement, so the file is complete before the next step links, reads or renames it.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Reads the whole file in binary mode, so the comparisons below see the bytes exactly as written.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An in-place write of `next` over the file at `p`, killed once `cut` is written: the
// journal stays, as a kill leaves it.
void cut_in_place(const fs::path& p, const std::string& old, const std::string& next, const std::string& cut) {
    // Opened without truncation, so the write below overwrites the same inode in place; a hard
    // link to it sees the partial text.
    int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    qoa::core::RollbackJournal journal;
    // The journal must be recorded before the partial write. Nothing closes or commits it
    // afterwards, which leaves it behind for the next start to find.
    ASSERT_TRUE(qoa::core::RollbackJournal::keep(fd, p.string(), old, next, journal).ok);
    // Only the cut bytes go in at offset 0. With the cut used below, that is the first
    // old_text.size()+4 bytes of new_text, which is 16 bytes longer than old_text, so the file
    // ends 12 bytes short of the full new text.
    ASSERT_EQ(::pwrite(fd, cut.data(), cut.size(), 0), static_cast<ssize_t>(cut.size()));
    ::close(fd);
}

}  // namespace

TEST(JournalNotice, AJournalSetAsideAtStartIsToldInOneBoxOnceTheWindowIsUp) {
    // The home directory is temporary, so the journal and journal-aside directories checked at the
    // end belong to this test alone.
    TempHome home;
    // A hard-linked history whose in-place write was cut, and whose first name a
    // restore then replaced.
    const fs::path folder = home.root / "DocumentsQOA";
    fs::create_directories(folder);
    const fs::path target = folder / "qoa_historico.json";
    const std::string old_text = "[\n  {\"id\": \"P1\"},\n  {\"id\": \"P2\"}\n]";
    const std::string new_text = "[\n  {\"id\": \"P1\"},\n  {\"id\": \"P2\"},\n  {\"id\": \"P3\"}\n]";
    write(target, old_text);
    // The second name shares the inode, so the cut in-place write also shows through copia.json.
    fs::create_hard_link(target, folder / "copia.json");
    cut_in_place(target, old_text, new_text, new_text.substr(0, old_text.size() + 4));
    // Renaming a fresh file over the target gives that name a new inode. The journaled file then
    // survives only as copia.json, which is why the expected reason is replaced_or_removed.
    write(folder / "restaurado.json", "[]");
    fs::rename(folder / "restaurado.json", target);

    // Each step returns false while what it waits for is not there yet, and true to move on.
    Script script;
    StartupSeams seams;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool window_up = false, owned_by_window = false, second_box = false;
    std::size_t boxes_at_once = 0;
    seams.after_setup = [&](App& app) {
        // The window is looked up once after setup; the step reads its visibility only when the
        // box appears.
        MainWindow* w = app.window_by_label("main");
        script
            .then("box", [&, w] {
                // Every fact is read before the click, because clicking Ok dismisses the box.
                auto boxes = boxes_titled(QStringLiteral("QOA 2.3"));
                if (boxes.empty()) return false;
                boxes_at_once = boxes.size();
                text = written_text(boxes[0]);
                icon = boxes[0]->icon();
                window_up = w->isVisible();
                owned_by_window = boxes[0]->parentWidget() == w;
                boxes[0]->button(QMessageBox::Ok)->click();
                return true;
            })
            .then("no other box", [&, n = 0]() mutable {
                if (!boxes_titled(QStringLiteral("QOA 2.3")).empty()) second_box = true;
                return ++n >= 25;
            })
            .then("end", [] {
                // Exit code 7 shows that the script reached its end. Any other return from run_app
                // means a step never completed, and the failing step is printed.
                QCoreApplication::exit(7);
                return true;
            });
        script.start();
    };
    EXPECT_EQ(run_app(seams), 7) << script.failed_step;

    const fs::path aside = home.root / ".local/share/korvan/qoa/journal-aside";
    std::vector<fs::path> kept;
    // Checking existence first keeps a missing directory from throwing; the size assertion then
    // fails instead.
    if (fs::exists(aside))
        for (const auto& e : fs::directory_iterator(aside)) kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    // The journal directory ends up empty because its file was moved aside, not left for another
    // start.
    EXPECT_TRUE(fs::is_empty(home.root / ".local/share/korvan/qoa/journal"));
    // copia.json still holds the cut text, so the old text was not written back through the other
    // name.
    EXPECT_EQ(read(folder / "copia.json"), new_text.substr(0, old_text.size() + 4));
    // The expected text comes from the same formatter with older_removed 0, which adds no sentence
    // about removed copies.
    EXPECT_EQ(text, journal_notice_text({{qoa::core::AsideReason::replaced_or_removed, target.string(),
                                          kept[0].string(), 0}}));
    EXPECT_TRUE(text.contains(QString::fromStdString(target.string()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(kept[0].string()))) << text.toStdString();
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_TRUE(window_up);
    EXPECT_TRUE(owned_by_window);
    EXPECT_EQ(boxes_at_once, 1u);
    EXPECT_FALSE(second_box);
}

TEST(JournalNotice, TheBoxNamesEachFileAndWhereItsTextIsKeptAndSaysWhenOlderCopiesWent) {
    using qoa::core::AsideReason;
    const std::string aside = "/home/ana/.local/share/korvan/qoa/journal-aside";
    // older_removed 0: the notice stands alone, with no paragraph about the bound.
    const qoa::core::JournalNotice theirs{AsideReason::written_by_another, "/home/ana/DocumentsQOA/qoa_historico.json",
                                          aside + "/803-1a2b-20261217-091500.journal", 0};
    // older_removed 1 selects the singular sentence about the one oldest copy.
    const qoa::core::JournalNotice restored{AsideReason::replaced_or_removed, "/srv/clinica/qoa_historico.json",
                                            aside + "/803-3c4d-20261217-091500.journal", 1};
    const QString said_theirs = QStringLiteral(
        "O arquivo /home/ana/DocumentsQOA/qoa_historico.json foi alterado por outro programa depois que uma "
        "grava\u00e7\u00e3o deste programa nele foi interrompida. Ele ficou como o outro programa o deixou; o texto "
        "que ele tinha antes est\u00e1 guardado em %1/803-1a2b-20261217-091500.journal.")
                                    .arg(QString::fromStdString(aside));
    const QString said_restored = QStringLiteral(
        "O arquivo /srv/clinica/qoa_historico.json foi substitu\u00eddo ou removido depois que uma grava\u00e7\u00e3o "
        "deste programa nele foi interrompida. Outro nome do mesmo arquivo pode ter ficado com a grava\u00e7\u00e3o "
        "incompleta; o texto que ele tinha antes est\u00e1 guardado em %1/803-3c4d-20261217-091500.journal.")
                                      .arg(QString::fromStdString(aside));
    const QString one_went =
        QStringLiteral("A pasta %1 guarda s\u00f3 as 5 c\u00f3pias mais recentes: a c\u00f3pia mais antiga foi removida.")
            .arg(QString::fromStdString(aside));
    qoa::core::JournalNotice restored_after_two = restored;
    // Raising the count to 2 selects the plural sentence.
    restored_after_two.older_removed = 2;
    const QString two_went = QStringLiteral(
                                 "A pasta %1 guarda s\u00f3 as 5 c\u00f3pias mais recentes: as 2 c\u00f3pias mais "
                                 "antigas foram removidas.")
                                 .arg(QString::fromStdString(aside));
    struct Case {
        const char* what;
        std::vector<qoa::core::JournalNotice> notices;
        QString text;
    };
    // Notices are joined by blank lines in the order given, and the removal paragraph comes after
    // all of them.
    const Case cases[] = {
        {"another program's write", {theirs}, said_theirs},
        {"a restore, with an older copy gone", {restored}, said_restored + "\n\n" + one_went},
        {"two at once, in the order they came", {theirs, restored_after_two},
         said_theirs + "\n\n" + said_restored + "\n\n" + two_went},
    };
    for (const auto& c : cases) EXPECT_EQ(journal_notice_text(c.notices), c.text) << c.what;
}

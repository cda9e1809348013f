// Where a native box's text may wrap: inside long words only, never splitting a
// character, and invisibly (the text reads the same without the breaks).
#include <gtest/gtest.h>

#include "shell/box_text.h"
#include "shell/close_listener.h"
#include "shell/reload.h"

using namespace qoa::shell;

namespace {

const QChar kBreak(0x200B);

QString without_breaks(QString s) { return s.remove(kBreak); }

// The pieces between two breaks.
QStringList pieces(const QString& s) { return s.split(kBreak); }

}  // namespace

TEST(BoxText, OrdinaryTextsStayAsTheyAre) {
    for (const char* text : {kReloadText, kReloadBetweenTestsText, kCloseText,
                             "Download conclu\u00eddo.\n\nArquivo: QOA_Resultados.xlsx\nPasta: /home/ana/Downloads",
                             "e-mail, QOA 2.3, ol\u00e1", ""}) {
        const QString s = QString::fromUtf8(text);
        EXPECT_EQ(wrappable_box_text(s), s) << text;
    }
}

TEST(BoxText, LongWordsGetBreaksAfterSeparatorsAndWithinLongStretches) {
    struct Case {
        const char* name;
        QString text;
        qsizetype longest_piece;  // at most this many characters between two breaks
    };
    const Case cases[] = {
        {"a path with a long file name",
         QStringLiteral("Backup: /home/fernanda/Documents/QOA/QOA2.3_FERNANDA_DE_OLIVEIRA_SANTOS_202612170230.pdf"), 16},
        {"a Windows path", QStringLiteral("C:\\Users\\fernanda.oliveira\\Documents\\QOA\\QOA2.3_ANA_202612170230.pdf"), 16},
        {"no separator at all", QString(100, QLatin1Char('A')), 16},
        {"a name with emoji and accents, never split",
         QString::fromUtf8("JOS\u00c9_\U0001F9E0\U0001F9E0\U0001F9E0\U0001F9E0\U0001F9E0\U0001F9E0\U0001F9E0"
                           "\U0001F9E0\U0001F9E0\U0001F9E0_CONCEI\u00c7A\u0303O_DA_SILVA_PEREIRA"),
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = wrappable_box_text(c.text);
        EXPECT_EQ(without_breaks(out), c.text);
        EXPECT_GT(pieces(out).size(), 2);
        for (const QString& piece : pieces(out)) {
            EXPECT_LE(piece.size(), c.longest_piece) << piece.toStdString();
            ASSERT_FALSE(piece.isEmpty());
            EXPECT_FALSE(piece.front().isLowSurrogate()) << piece.toStdString();
            EXPECT_FALSE(piece.front().isMark()) << piece.toStdString();
        }
    }
    // Short words beside a long one are untouched.
    EXPECT_TRUE(wrappable_box_text(cases[0].text).startsWith(QStringLiteral("Backup: /")));
}

#include "shell/box_text.h"

namespace qoa::shell {

namespace {

// A word this long may not fit the narrowest box Qt lays out (a third of a small screen).
constexpr qsizetype kLongWord = 24;
// Within a long word, a break at least this often.
constexpr qsizetype kStretch = 16;
constexpr QChar kBreak(0x200B);

bool is_separator(QChar c) {
    return c == u'/' || c == u'\\' || c == u'_' || c == u'-' || c == u'.';
}

QString breakable_word(QStringView word) {
    QString out;
    out.reserve(word.size() + word.size() / 4);
    qsizetype since_break = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        out += c;
        ++since_break;
        const bool last = i + 1 == word.size();
        // A character stays whole: a surrogate pair, a letter and its accent, a
        // joined emoji.
        if (last || c.isHighSurrogate() || c == QChar(0x200D)) continue;
        const QChar next = word[i + 1];
        if (next.isMark() || next == QChar(0x200D) || next.isLowSurrogate()) continue;
        if (is_separator(c) || since_break >= kStretch) {
            out += kBreak;
            since_break = 0;
        }
    }
    return out;
}

}  // namespace

QString wrappable_box_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        if (text[start].isSpace()) {
            while (end < text.size() && text[end].isSpace()) ++end;
            out += QStringView(text).mid(start, end - start);
        } else {
            while (end < text.size() && !text[end].isSpace()) ++end;
            const QStringView word = QStringView(text).mid(start, end - start);
            if (word.size() > kLongWord) out += breakable_word(word);
            else out += word;
        }
        start = end;
    }
    return out;
}

}  // namespace qoa::shell

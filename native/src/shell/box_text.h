// The texts of the native boxes as they are shown: a long word (a path, a file
// name made of a patient's name) gets places where it may wrap, so it stays inside
// the box instead of running off its right edge; Qt wraps only between words.
#pragma once

#include <QString>

namespace qoa::shell {

// `text` with an invisible break opportunity (U+200B) after each separator ("/",
// "\", "_", "-", ".") of every word longer than a line of a box could be short,
// and within a stretch of such a word that has none, every few characters.
// Ordinary words are left as they are.
QString wrappable_box_text(const QString& text);

}  // namespace qoa::shell

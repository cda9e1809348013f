// A held key reaches the page as one press and its repeats, on every window system.
#pragma once

#include <QHash>
#include <QObject>

#include <functional>

namespace qoa::shell {

// Application event filter for a window system that repeats a held key as presses
// with no release between them (X with detectable auto-repeat), which Qt hands on
// unmarked: a press of a key that is still held goes on marked as an auto-repeat,
// the mark the page counts a held key by.
class HeldKeyRepeats : public QObject {
public:
    // `longest_gap_ms()`: the longest time the window system leaves between two
    // presses of a held key (its repeat delay or its interval). A press that comes
    // later than that after the key's last one is a new press whose release went
    // elsewhere. Asked once, and again when a gap is longer than its last answer.
    explicit HeldKeyRepeats(std::function<int()> longest_gap_ms, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool within_repeat_gap(quint64 gap_ms);

    std::function<int()> longest_gap_ms_;
    int gap_ms_;
    QHash<quint32, quint64> held_;  // native scan code -> time of the key's last press
};

}  // namespace qoa::shell

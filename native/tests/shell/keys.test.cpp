// A held key's presses, as a window system with detectable auto-repeat sends them
// (no release between), reach the window marked as repeats; a new press does not.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <cstdlib>
#include <vector>

#include "shell/key_repeats.h"

using namespace qoa::shell;

namespace {

// What the window got: for each key press, whether it came marked as a repeat.
class KeyLog : public QWindow {
public:
    std::vector<bool> presses;

protected:
    void keyPressEvent(QKeyEvent* e) override { presses.push_back(e->isAutoRepeat()); }
};

struct Step {
    const char* what;
    QEvent::Type type;  // KeyPress, KeyRelease or FocusOut
    quint32 scan_code;
    quint64 time_ms;
    bool marked;        // for a press: arrives marked as a repeat
    int repeat_gap_ms;  // what the window system answers from here on
};

constexpr quint32 kA = 38, kB = 56;

const Step kSteps[] = {
    {"a press", QEvent::KeyPress, kA, 1000, false, 100},
    {"the key still held after the repeat delay", QEvent::KeyPress, kA, 1100, true, 100},
    {"and at the repeat interval", QEvent::KeyPress, kA, 1130, true, 100},
    {"its release", QEvent::KeyRelease, kA, 1140, false, 100},
    {"a press after the release", QEvent::KeyPress, kA, 1220, false, 100},
    {"another key meanwhile", QEvent::KeyPress, kB, 1230, false, 100},
    {"the first, still held", QEvent::KeyPress, kA, 1260, true, 100},
    {"the focus leaves: a release may go elsewhere", QEvent::FocusOut, 0, 0, false, 100},
    {"so the next press is a press", QEvent::KeyPress, kA, 1300, false, 100},
    {"later than any repeat after the last press: its release was missed", QEvent::KeyPress, kA, 2000, false, 100},
    {"a slower repeat rate set meanwhile is asked for", QEvent::KeyPress, kA, 2900, true, 800},
};

}  // namespace

TEST(HeldKeyRepeats, PressesOfAHeldKeyGoOnMarkedAsRepeatsAndNewPressesUnmarked) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "keys";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    int gap_ms = kSteps[0].repeat_gap_ms;
    app.installEventFilter(new HeldKeyRepeats([&gap_ms] { return gap_ms; }, &app));
    KeyLog window;

    std::vector<bool> expected;
    for (const Step& s : kSteps) {
        gap_ms = s.repeat_gap_ms;
        if (s.type == QEvent::FocusOut) {
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(&window, &out);
            continue;
        }
        QKeyEvent key(s.type, s.scan_code == kA ? Qt::Key_A : Qt::Key_B, Qt::NoModifier, s.scan_code, 0, 0);
        key.setTimestamp(s.time_ms);
        QCoreApplication::sendEvent(&window, &key);
        if (s.type == QEvent::KeyPress) expected.push_back(s.marked);
        ASSERT_EQ(window.presses, expected) << s.what;
    }
}

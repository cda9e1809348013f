// What the window does when its page's renderer ends unexpectedly: it loads the
// page again by itself, each time a little later, and once the crashes come too
// close together it stops and asks the operator instead of reloading for ever.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

class QMessageBox;
class QWidget;

namespace qoa::shell {

class CrashPolicy {
public:
    using Clock = std::chrono::steady_clock;
    // Crashes further apart than this are not counted together.
    static constexpr std::chrono::seconds kWindow{60};
    // The crash, within the window, at which the operator is asked.
    static constexpr int kCrashesBeforeAsking = 4;

    struct Step {
        bool ask = false;                  // stop and ask the operator
        std::chrono::milliseconds delay{};  // otherwise: reload after this
    };
    // What to do after a crash at `now`: at once the first time, then with a
    // doubling delay, until the crashes in the window reach kCrashesBeforeAsking.
    Step after_crash(Clock::time_point now);

private:
    std::deque<Clock::time_point> recent_;
};

inline constexpr const char* kCrashText =
    "A p\u00e1gina parou de funcionar inesperadamente, v\u00e1rias vezes seguidas.\n\n"
    "Deseja tentar novamente ou sair do programa?";
inline constexpr const char* kCrashRetryLabel = "Tentar novamente";
inline constexpr const char* kCrashLeaveLabel = "Sair";

// The question after too many crashes, modal to `parent`'s window and deleting
// itself when closed; shown by the caller. Only "Sair" calls `leave`; every other
// way to close it (Enter, Escape, the window system) tries again, so a stray key
// press never ends the program.
QMessageBox* ask_after_crashes(QWidget* parent, std::function<void()> try_again, std::function<void()> leave);

}  // namespace qoa::shell

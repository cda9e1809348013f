#include "shell/key_repeats.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <utility>

namespace qoa::shell {

// Room for a loaded server that sends a repeat a little late.
constexpr int kLateRepeatMs = 250;

HeldKeyRepeats::HeldKeyRepeats(std::function<int()> longest_gap_ms, QObject* parent)
    : QObject(parent), longest_gap_ms_(std::move(longest_gap_ms)), gap_ms_(longest_gap_ms_()) {}

bool HeldKeyRepeats::within_repeat_gap(quint64 gap_ms) {
    if (gap_ms <= static_cast<quint64>(gap_ms_ + kLateRepeatMs)) return true;
    gap_ms_ = longest_gap_ms_();  // the repeat rate may have been changed meanwhile
    return gap_ms <= static_cast<quint64>(gap_ms_ + kLateRepeatMs);
}

bool HeldKeyRepeats::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches its window first, once; what the window hands on is not
    // looked at again.
    if (!watched->isWindowType()) return false;
    if (event->type() == QEvent::FocusOut) {
        held_.clear();  // releases from now on go to another window
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const quint32 code = key->nativeScanCode();
    if (key->isAutoRepeat() || code == 0) return false;
    if (event->type() == QEvent::KeyRelease) {
        held_.remove(code);
        return false;
    }
    const auto last = held_.constFind(code);
    const bool repeat = last != held_.constEnd() && key->timestamp() >= last.value() &&
                        within_repeat_gap(key->timestamp() - last.value());
    held_.insert(code, key->timestamp());
    if (!repeat) return false;
    QKeyEvent marked(key->type(), key->key(), key->modifiers(), code, key->nativeVirtualKey(), key->nativeModifiers(),
                     key->text(), true, key->count(), key->device());
    marked.setTimestamp(key->timestamp());
    QCoreApplication::sendEvent(watched, &marked);
    key->setAccepted(marked.isAccepted());
    return true;
}

}  // namespace qoa::shell

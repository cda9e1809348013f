#include "shell/platform.h"

#include <QApplication>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

namespace qoa::shell::platform {

namespace {

struct ThreadCall {
    void (*fn)(void*);
    void* arg;
};

DWORD WINAPI thread_entry(LPVOID p) {
    auto* call = static_cast<ThreadCall*>(p);
    call->fn(call->arg);
    return 0;
}

std::string system_message(DWORD code) {
    wchar_t* buf = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    QString text = n ? QString::fromWCharArray(buf, n).trimmed() : QStringLiteral("error %1").arg(code);
    if (buf) LocalFree(buf);
    return text.toStdString() + " (os error " + std::to_string(code) + ")";
}

int g_report_fd = 2;

}  // namespace

std::optional<std::string> run_on_thread(std::size_t stack_bytes, void (*fn)(void*), void* arg,
                                         int injected_error) {
    ThreadCall call{fn, arg};
    if (injected_error) return system_message(static_cast<DWORD>(injected_error));
    HANDLE thread = CreateThread(nullptr, stack_bytes, thread_entry, &call, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 nullptr);
    if (!thread) return system_message(GetLastError());
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return std::nullopt;
}

void write_report(const std::string& text) {
    _write(g_report_fd, text.data(), static_cast<unsigned>(text.size()));
}

void silence_stderr() {
    if (g_report_fd != 2) return;
    int keep = _dup(2);
    int null_fd = _open("NUL", _O_WRONLY);
    if (keep < 0 || null_fd < 0) return;
    _dup2(null_fd, 2);
    _close(null_fd);
    g_report_fd = keep;
}

// A GUI program gets no console signals; the session end arrives as a close request.
void watch_end_signals(QApplication&, std::function<void()>) {}

// Qt's own activation is what the system allows here, once the later start
// has allowed it (below).
void take_focus(QWidget*) {}

// Windows marks a held key's repeats itself and sends no release between them.
void mark_key_repeats(QApplication&) {}

// The later start was just launched by the user, so it holds the foreground
// right; without handing it on, the running window would only flash.
void allow_others_to_take_focus() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace qoa::shell::platform

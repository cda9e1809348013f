/*
 * Implements four plugins. Each one answers HostCall operations by resolving or rejecting the
 * call's reply, sometimes later. Dialogs open window-modal and answer from their finished signal.
 * They are held back while a test runs and are answered at once when the window closes for exit.
 * File-system calls first check the path against the permission set's Desktop scope, then read or
 * write whole files. Shell open and the updater take their settings from the app config in init.
 * The updater rejects every call; updater_state reaches its stored settings through the app's
 * plugin lookup.
 */
#include "shell/plugins.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <filesystem>

#include "core/known_folders.h"
#include "shell/box_text.h"
#include "shell/main_window.h"
#include "shell/running_test.h"

namespace qoa::shell {

namespace {

// Null when call.window tests false; the box or dialog then opens without a parent.
QWidget* owner_of(const HostCall& call) { return call.window ? call.window.data() : nullptr; }

// Nobody answers a box on the program's way out: it gets the answer closing it would give.
bool closing_for_exit(const HostCall& call) { return call.window && call.window->closing_for_exit(); }

// Serves message, confirm and ask as message boxes, and save as a file dialog. Every other
// operation is rejected.
class DialogPlugin : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    void init(App&) override {}
    void call(App&, HostCall call) override {
        const std::string& op = call.operation;
        const bool is_box = op == "message" || op == "confirm" || op == "ask";
        if (op != "save" && !is_box)
            return call.reply.reject(QStringLiteral("dialog.%1 not found").arg(QString::fromStdString(op)));
        // A box or a save dialog the page asks for while a test runs (a report
        // started before it, say) waits for the test's end: nothing covers the
        // stimuli or takes the patient's keyboard.
        when_no_test_runs(call.window, [call, is_box] { is_box ? box(call) : save(call); });
    }

private:
    // While closing for exit, a message answers null and the others answer false, as a Cancel or
    // No would.
    static void box(const HostCall& call) {
        if (closing_for_exit(call))
            return call.reply.resolve(call.operation == "message" ? QJsonValue() : QJsonValue(false));
        const QJsonObject args = call.args.toObject();
        const QJsonObject options = args.value(QStringLiteral("options")).toObject();
        QString title = options.value(QStringLiteral("title")).toString();
        if (title.isEmpty()) title = default_box_title();
        // A missing or unknown kind gives the information icon.
        const QString kind = options.value(QStringLiteral("kind")).toString();
        QMessageBox::Icon icon = kind == QLatin1String("warning") ? QMessageBox::Warning
                               : kind == QLatin1String("error")   ? QMessageBox::Critical
                                                                  : QMessageBox::Information;
        QMessageBox::StandardButtons buttons =
            call.operation == "ask"       ? (QMessageBox::Yes | QMessageBox::No)
            : call.operation == "confirm" ? (QMessageBox::Ok | QMessageBox::Cancel)
                                          : QMessageBox::StandardButtons(QMessageBox::Ok);
        const QString message = args.value(QStringLiteral("message")).toString();
        auto* box = new QMessageBox(icon, title, wrappable_box_text(message), buttons, owner_of(call));
        // open() returns at once. The reply is resolved later, in the finished handler, and the
        // box deletes itself on close.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // Esc or the window's close button then counts as No or Cancel, so the answer is false.
        if (call.operation == "ask") box->setEscapeButton(QMessageBox::No);
        if (call.operation == "confirm") box->setEscapeButton(QMessageBox::Cancel);
        // Copied so the handler still holds the reply after this function returns.
        Reply reply = call.reply;
        const bool is_message = call.operation == "message";
        QObject::connect(box, &QMessageBox::finished, box, [box, reply, is_message](int) {
            QAbstractButton* clicked = box->clickedButton();
            // No clicked button gives NoButton, which resolves to false.
            const auto role = clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
            if (is_message) reply.resolve(QJsonValue());
            else reply.resolve(role == QMessageBox::Ok || role == QMessageBox::Yes);
        });
        box->open();
    }

    // Answers the chosen path with native separators, or null on cancel or during exit.
    static void save(const HostCall& call) {
        if (closing_for_exit(call)) return call.reply.resolve(QJsonValue());
        const QJsonObject options = call.args.toObject();
        QString start = options.value(QStringLiteral("defaultPath")).toString();
        // A relative default such as "report.pdf" is placed in the documents folder, or in home
        // when that is unknown. Absolute and empty values are kept.
        if (!start.isEmpty() && QFileInfo(start).isRelative()) {
            auto docs = core::documents_dir();
            start = QDir(docs ? QString::fromStdString(*docs) : QDir::homePath()).filePath(start);
        }
        QStringList filters;
        QString suffix;
        // Each filter {name:"PDF", extensions:["pdf","PDF"]} becomes "PDF (*.pdf *.PDF)", and the
        // filters are joined with ";;". The first extension found becomes the default suffix.
        for (const QJsonValue& f : options.value(QStringLiteral("filters")).toArray()) {
            QStringList patterns;
            for (const QJsonValue& e : f.toObject().value(QStringLiteral("extensions")).toArray()) {
                if (suffix.isEmpty()) suffix = e.toString();
                patterns << QStringLiteral("*.") + e.toString();
            }
            filters << QStringLiteral("%1 (%2)").arg(f.toObject().value(QStringLiteral("name")).toString(),
                                                    patterns.join(QLatin1Char(' ')));
        }
        auto* dialog = new QFileDialog(owner_of(call), options.value(QStringLiteral("title")).toString(), start,
                                       filters.join(QStringLiteral(";;")));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // "*" is a wildcard, not a suffix to append.
        if (!suffix.isEmpty() && suffix != QLatin1String("*")) dialog->setDefaultSuffix(suffix);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        Reply reply = call.reply;
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply](int result) {
            const QStringList chosen = dialog->selectedFiles();
            // Accepted with no selected file still answers null.
            if (result == QDialog::Accepted && !chosen.isEmpty())
                reply.resolve(QDir::toNativeSeparators(chosen.first()));
            else
                reply.resolve(QJsonValue());
        });
        dialog->open();
    }
};

// The scope check comes first, so an out-of-scope path is refused before an unknown operation is
// reported.
class FsPlugin : public Plugin {
public:
    std::string_view name() const override { return "fs"; }
    void init(App&) override {}
    void call(App& app, HostCall call) override {
        const QJsonObject args = call.args.toObject();
        const QString path = args.value(QStringLiteral("path")).toString();
        // An empty path is refused without asking the permission set.
        if (path.isEmpty() || !app.context().permissions.path_in_scope(std::filesystem::path(path.toStdString()))) {
            call.reply.reject(QStringLiteral("path not allowed on the configured scope: %1").arg(path));
            return;
        }
        const std::string& op = call.operation;
        if (op == "exists") {
            call.reply.resolve(QFileInfo::exists(path));
        } else if (op == "readTextFile") {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                call.reply.reject(f.errorString());
                return;
            }
            const QByteArray bytes = f.readAll();
            // Stateless decoding over the whole file: any invalid byte sequence rejects the call
            // instead of yielding replacement characters.
            auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decode(bytes);
            if (decode.hasError()) call.reply.reject(QStringLiteral("stream did not contain valid UTF-8"));
            else call.reply.resolve(text);
        } else if (op == "writeTextFile") {
            // Whole file or nothing: the old file stays until the new one is complete.
            QSaveFile f(path);
            // Missing contents give an empty string, so an empty file is written.
            const QByteArray bytes = args.value(QStringLiteral("contents")).toString().toUtf8();
            // The checks run in order; commit only happens after a full write, and an uncommitted
            // save file is discarded.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
                call.reply.reject(f.errorString());
                return;
            }
            call.reply.resolve(QJsonValue());
        } else {
            // Only exists, readTextFile and writeTextFile are served here.
            call.reply.reject(QStringLiteral("fs.%1 not found").arg(QString::fromStdString(op)));
        }
    }
};

class ShellPlugin : public Plugin {
public:
    std::string_view name() const override { return "shell"; }
    // Until init, open_ stays false and every address is refused.
    void init(App& app) override { open_ = app.context().config.plugins.shell_open; }
    void call(App&, HostCall call) override {
        if (call.operation != "open") {
            call.reply.reject(QStringLiteral("shell.%1 not found").arg(QString::fromStdString(call.operation)));
            return;
        }
        // A missing address is an empty string, which has no allowed scheme.
        const std::string address = call.args.toObject().value(QStringLiteral("address")).toString().toStdString();
        if (!open_ || !may_open_address(address)) {
            call.reply.reject(QStringLiteral("address not allowed to be opened: %1").arg(QString::fromStdString(address)));
            return;
        }
        // Parsed in StrictMode, the same way may_open_address checked it.
        if (QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode)))
            call.reply.resolve(QJsonValue());
        else
            call.reply.reject(QStringLiteral("no program opens %1").arg(QString::fromStdString(address)));
    }

private:
    bool open_ = false;
};

class UpdaterPlugin : public Plugin {
public:
    std::string_view name() const override { return "updater"; }
    void init(App& app) override {
        const auto& cfg = app.context().config.plugins.updater;
        state_.endpoints = cfg.endpoints;
        state_.pubkey = cfg.pubkey;
        for (const auto& e : state_.endpoints)
            if (e.rfind("https://", 0) != 0) throw std::runtime_error("update endpoint must use https: " + e);
    }
    // Every operation is rejected: the plugin only holds settings.
    void call(App&, HostCall call) override {
        call.reply.reject(QStringLiteral("updater.%1 not found").arg(QString::fromStdString(call.operation)));
    }
    // Public so updater_state can read it.
    UpdaterState state_;
};

}  // namespace

bool may_open_address(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

const UpdaterState* updater_state(const App& app) {
    // Null when no plugin is registered as "updater" or it is of another type.
    auto* p = dynamic_cast<UpdaterPlugin*>(app.plugin("updater"));
    return p ? &p->state_ : nullptr;
}

std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }
std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }
std::unique_ptr<Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }
std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace qoa::shell

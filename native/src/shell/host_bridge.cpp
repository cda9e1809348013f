#include "shell/host_bridge.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>

#include "shell/app.h"
#include "shell/lost_commands.h"
#include "shell/main_window.h"

namespace qoa::shell {

namespace {

// Answers up to this size travel inside the channel message; larger ones are
// fetched by the page as plain bytes, which costs a copy instead of two rounds
// of JSON escaping and parsing.
constexpr qsizetype kInlineAnswerBytes = 64 * 1024;
// A held answer that nobody fetched in this time is dropped.
constexpr int kTicketLifetimeMs = 60'000;

QString to_value_json(const QJsonValue& v) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// Length of valid UTF-8 text once decoded to UTF-16: one unit for each
// character, two for those beyond the basic plane.
qint64 utf16_units(const QByteArray& utf8) {
    qint64 units = 0;
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        units += (b & 0xC0) != 0x80;
        units += (b & 0xF8) == 0xF0;
    }
    return units;
}

QString new_ticket() {
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

}  // namespace

// ---- CommandQueue -------------------------------------------------------------

CommandQueue::CommandQueue() : thread_([this] { work(); }) {}

CommandQueue::~CommandQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void CommandQueue::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void CommandQueue::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left to run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

// ---- AnswerTickets ------------------------------------------------------------

AnswerTickets& AnswerTickets::instance() {
    static AnswerTickets tickets;
    return tickets;
}

QString AnswerTickets::hold(QObject* owner, QByteArray body) {
    const QString ticket = new_ticket();
    held_.insert(ticket, Held{owner, std::move(body)});
    QTimer::singleShot(kTicketLifetimeMs, owner, [this, ticket] { held_.remove(ticket); });
    return ticket;
}

void AnswerTickets::drop_all(QObject* owner) {
    held_.removeIf([owner](const QHash<QString, Held>::iterator& it) { return it->owner == owner; });
}

bool AnswerTickets::serve(QWebEngineUrlRequestJob* job) {
    const QString path = job->requestUrl().path();
    if (!path.startsWith(QLatin1String(kAnswerPathPrefix))) return false;
    // Only our own page asks for its answers, and each one once.
    const bool ours = is_own_origin(job->initiator());
    auto it = held_.find(path.mid(int(sizeof kAnswerPathPrefix) - 1));
    if (!ours || job->requestMethod() != "GET" || it == held_.end()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return true;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(std::move(it->body));
    held_.erase(it);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("application/octet-stream"), buffer);
    return true;
}

// ---- HostBridge -----------------------------------------------------------------

HostBridge::HostBridge(App& app, MainWindow* window) : QObject(window), app_(app), window_(window) {}

HostBridge::~HostBridge() {
    // Torn down with operations still open (the exit's limit passed): they are lost.
    operations_.all_gone();
    // Before the queue is joined: a job waiting for the page's arguments would wait for ever.
    release_uploads();
    AnswerTickets::instance().drop_all(this);
}

void HostBridge::note_document(const QString& document) {
    if (document == document_ || forgotten_.contains(document)) return;
    // The document before it is gone: so are its arguments still to be taken,
    // and the operations it left open.
    operations_.document_gone(document_);
    release_uploads();
    AnswerTickets::instance().drop_all(this);
    waiting_.clear();
    document_ = document;
}

void HostBridge::forget_document() {
    operations_.document_gone(document_);
    if (!document_.isEmpty()) forgotten_.insert(document_);
    document_.clear();
    release_uploads();
    AnswerTickets::instance().drop_all(this);
    waiting_.clear();
}

void HostBridge::resume_answers() {
    for (auto& again : std::exchange(waiting_, {})) again();
}

bool HostBridge::withheld(const QString& document, std::function<void()> again) {
    if (!answerable(document)) return true;
    if (!window_->setting_out()) return false;
    waiting_.push_back(std::move(again));
    return true;
}

bool HostBridge::answerable(const QString& document) const {
    return !document.isEmpty() && document == document_ && window_ && window_->shows_own_origin();
}

void HostBridge::begin_operation(const QString& document, int id, const QString& kind, const QString& patient) {
    note_document(document);
    // One of a document already gone (its message crossed the end) is lost at once.
    if (forgotten_.contains(document)) operations_.document_gone(document);
    operations_.begin(document, id, PageOperation{kind, patient});
}

void HostBridge::end_operation(const QString& document, int id) { operations_.end(document, id); }

QString HostBridge::take_interrupted(const QString& document) {
    note_document(document);
    if (!answerable(document)) return QStringLiteral("[]");
    return operations_.take_untold();
}

void HostBridge::announce_leaving() {
    if (leaving_) return;
    leaving_ = true;
    emit leaving_changed();
}

void HostBridge::call(const QString& document, int id, const QString& facility, const QString& operation,
                      const QString& args_json) {
    note_document(document);
    if (forgotten_.contains(document)) return;  // a box for a document gone would ask nobody
    QPointer<HostBridge> self(this);
    Reply reply([self, document, id](bool ok, const QJsonValue& value) {
        if (self) self->reply(document, id, ok, to_value_json(value));
    });
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + args_json.toUtf8() + "]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        reply.reject(QStringLiteral("invalid host call arguments"));
        return;
    }
    app_.dispatch(window_, facility, operation, doc.array().at(0), reply);
}

void HostBridge::reply(const QString& document, int id, bool ok, const QString& value_json) {
    // A box the old document opened may be answered after a reload: nobody waits for it.
    if (withheld(document, [this, document, id, ok, value_json] { reply(document, id, ok, value_json); })) return;
    emit replied(document, id, ok, value_json);
}

void HostBridge::invoke(const QString& document, int id, const QString& command, const QString& args_json,
                        bool bytes, const QString& upload, const QStringList& large_members) {
    note_document(document);
    // Only the page of our own origin in one of our windows has a host object.
    if (!window_ || !window_->shows_own_origin()) {
        answer(document, id, false, QByteArrayLiteral("host calls are not allowed from this page"));
        return;
    }
    std::shared_ptr<Upload> pulled;
    if (!upload.isEmpty()) {
        pulled = std::make_shared<Upload>(large_members.size() + (args_json.isEmpty() ? 1 : 0));
        // Arguments of a document gone could only be answered by the one after it.
        if (forgotten_.contains(document)) release(pulled);
        else take_upload(upload, pulled);
    }
    // Everything from here on runs on the queue, in the order of the calls; the answer comes back here.
    queue_.post([this, document, id, command, args_json, bytes, large_members, pulled] {
        InvokeCall call{command.toStdString(), std::nullopt,
                        CommandReply([this, document, id](bool ok, std::string text) {
                            QByteArray utf8 = QByteArray::fromStdString(text);
                            text = {};
                            // Counted here, off the window's thread, for the page's check on arrival.
                            const qint64 units = utf8.size() > kInlineAnswerBytes ? utf16_units(utf8) : -1;
                            QMetaObject::invokeMethod(
                                this, [this, document, id, ok, units, utf8 = std::move(utf8)] {
                                    answer(document, id, ok, utf8, units);
                                },
                                Qt::QueuedConnection);
                        }),
                        {}};
        if (!bytes) call.json_args = args_json.toStdString();
        if (pulled) {
            std::optional<std::vector<std::string>> texts;
            {
                std::unique_lock<std::mutex> lock(pulled->mutex);
                pulled->arrived.wait(lock, [&] { return pulled->done; });
                texts = std::move(pulled->texts);
            }
            // The page went before it had handed them over: the command never runs,
            // and the program says so when it ends. Should the page still be there,
            // it hears why.
            if (!texts) {
                note_lost_command(call.command, call.json_args.value_or(std::string()));
                return call.reply.reject("host call arguments lost");
            }
            std::size_t next = 0;
            if (args_json.isEmpty()) call.json_args = std::move((*texts)[next++]);
            for (const QString& name : large_members)
                call.texts.emplace_back(name.toStdString(), std::move((*texts)[next++]));
        }
        app_.run_command(std::move(call));
    });
}

void HostBridge::take_upload(const QString& ticket, const std::shared_ptr<Upload>& upload) {
    static const QRegularExpression ticket_form(QStringLiteral("^[0-9a-f]{32}$"));
    QWebEnginePage* page = window_ ? window_->page() : nullptr;
    if (!page || !ticket_form.match(ticket).hasMatch()) return release(upload);
    uploads_.push_back(upload);
    // Two asks under way: the page readies a piece while the one before it
    // crosses. The page answers them in order; one asked after the last piece
    // finds nothing, and the upload is done by then.
    take_piece(ticket, upload);
    take_piece(ticket, upload);
}

void HostBridge::take_piece(const QString& ticket, const std::shared_ptr<Upload>& upload) {
    // Run in the page's own world, where its host object keeps the text.
    window_->page()->runJavaScript(
        QStringLiteral("window.__nativoEnvio('%1')").arg(ticket), QWebEngineScript::MainWorld,
        [self = QPointer<HostBridge>(this), ticket, upload](const QVariant& value) {
            if (!self) return;  // gone, and every wait it had with it
            {
                std::lock_guard<std::mutex> lock(upload->mutex);
                if (upload->done) return;  // released meanwhile
            }
            const QVariantList piece = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
            const qsizetype index = piece.size() == 3 ? piece[0].toLongLong() : -1;
            // Taken from our own page only: a page the window went on to could answer anything here.
            const bool ours = self->window_ && self->window_->shows_own_origin() && self->window_->page();
            if (!ours || index < 0 || std::size_t(index) >= upload->received.size() ||
                piece[1].typeId() != QMetaType::QByteArray) {
                std::erase(self->uploads_, upload);
                return release(upload);
            }
            const QByteArray bytes = piece[1].toByteArray();
            upload->received[std::size_t(index)].append(bytes.constData(), std::size_t(bytes.size()));
            if (!piece[2].toBool()) return self->take_piece(ticket, upload);
            std::erase(self->uploads_, upload);
            deliver(upload, std::move(upload->received));
        });
}

void HostBridge::deliver(const std::shared_ptr<Upload>& upload, std::optional<std::vector<std::string>> texts) {
    {
        std::lock_guard<std::mutex> lock(upload->mutex);
        if (upload->done) return;
        upload->texts = std::move(texts);
        upload->done = true;
    }
    upload->arrived.notify_one();
}

void HostBridge::release(const std::shared_ptr<Upload>& upload) { deliver(upload, std::nullopt); }

void HostBridge::release_uploads() {
    for (const auto& upload : uploads_) release(upload);
    uploads_.clear();
}

void HostBridge::answer(const QString& document, int id, bool ok, const QByteArray& utf8, qint64 units) {
    // The document that asked is gone, or the window shows another origin's
    // page, which must never hear our answers: nobody to go to. While the window
    // sets out for elsewhere, the answer waits to know which.
    if (withheld(document, [this, document, id, ok, utf8, units] { answer(document, id, ok, utf8, units); })) return;
    if (utf8.size() <= kInlineAnswerBytes) {
        // QString::fromUtf8 would drop a leading byte-order mark, which is part of a file's text.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        emit answered(document, id, ok, decode(utf8), QString(), -1);
        return;
    }
    // The page's decoder takes a leading byte-order mark away; a file's own one stays.
    static const QByteArray bom("\xEF\xBB\xBF");
    if (units < 0) units = utf16_units(utf8);
    emit answered(document, id, ok, QString(),
                  AnswerTickets::instance().hold(this, utf8.startsWith(bom) ? bom + utf8 : utf8), units);
}

}  // namespace qoa::shell

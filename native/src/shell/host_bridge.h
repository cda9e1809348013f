// The channel object through which the page's host object calls us, the queue
// on which the page's commands run, and the one-time answers the page fetches
// over our scheme when they are too large to travel well over the channel.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/page_operations.h"

class QWebEngineUrlRequestJob;

namespace qoa::shell {

class App;
class MainWindow;

// Runs jobs one after the other, in the order given, on a thread of its own, so
// a slow read or write never holds up the window. Jobs still queued when it goes
// are run first: a write the page asked for is never dropped.
class CommandQueue {
public:
    CommandQueue();
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    void post(std::function<void()> job);

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// Command answers waiting for the page to fetch them, each under a random
// ticket that it may fetch once. Window thread only.
class AnswerTickets {
public:
    static AnswerTickets& instance();
    // Keeps `body` for one fetch; returns the ticket.
    QString hold(QObject* owner, QByteArray body);
    // Drops every answer held for `owner` (its document went away).
    void drop_all(QObject* owner);
    // Answers `job` when it asks for a held answer; returns false for any other path.
    bool serve(QWebEngineUrlRequestJob* job);

private:
    struct Held {
        QObject* owner;
        QByteArray body;
    };
    QHash<QString, Held> held_;
};

// Path under our origin where held answers are fetched: PREFIX + ticket.
inline constexpr char kAnswerPathPrefix[] = "/__nativo/";

class HostBridge : public QObject {
    Q_OBJECT
    // True once the program is on its way out: the page then ends its waits
    // that nothing native answers (the AI report's), as their skip would.
    Q_PROPERTY(bool leaving READ leaving NOTIFY leaving_changed)
public:
    HostBridge(App& app, MainWindow* window);
    ~HostBridge() override;
    // One call of a shell facility (dialog, fs, path, shell...), answered through replied().
    Q_INVOKABLE void call(const QString& document, int id, const QString& facility, const QString& operation,
                          const QString& args_json);
    // One page command, run on the command queue and answered through answered().
    // Texts too large for the channel are left out of `args_json` and named in
    // `large_members` (all of `args_json`, when it is empty); they are taken from
    // the page at once, by the `upload` ticket, in pieces.
    Q_INVOKABLE void invoke(const QString& document, int id, const QString& command, const QString& args_json,
                            bool bytes, const QString& upload, const QStringList& large_members);
    // The page began or ended one of its operations (a flow that ends in a
    // write); `kind` and `patient` name it should the page go before its end.
    Q_INVOKABLE void begin_operation(const QString& document, int id, const QString& kind, const QString& patient);
    Q_INVOKABLE void end_operation(const QString& document, int id);
    // The operations that the documents before `document` left open when they
    // went, as a JSON array of {kind, patient}; given once, to our page.
    Q_INVOKABLE QString take_interrupted(const QString& document);
    bool leaving() const { return leaving_; }
    // The program is on its way out.
    void announce_leaving();
    // The native side has taken a download the page started.
    void announce_download() { emit download_taken(); }
    // The document that called last is going (the window leaves our origin, its
    // renderer ended): its pending arguments are lost, nothing held for it stays
    // fetchable, and no answer reaches it or whatever the window shows next.
    void forget_document();
    // The window's navigation away came to nothing: the answers that waited for
    // it go out to our page, which is still there.
    void resume_answers();

signals:
    // `document` echoes the caller's document token, so a reloaded page never
    // takes an answer meant for the document before it. value_json is a JSON
    // array holding the one answer value.
    void replied(const QString& document, int id, bool ok, const QString& value_json);
    // A command's text: in `text`, or held for one fetch under `ticket` (text
    // empty), then `length` UTF-16 units long once decoded.
    void answered(const QString& document, int id, bool ok, const QString& text, const QString& ticket,
                  qint64 length);
    void leaving_changed();
    void download_taken();

private:
    // Calls carry their document's token; a new one means the old document is
    // gone, and nothing held for it stays fetchable. (Load signals cannot tell:
    // a reload during the first load sends none.)
    void note_document(const QString& document);
    // True while `document` may still be answered: the one that called last, not
    // forgotten, and shown as our own origin.
    bool answerable(const QString& document) const;
    // False when an answer for `document` may go out now. Otherwise it is dropped
    // (the document is gone), or kept while the window sets out for another
    // origin: `again` then gives it once more when the window stays.
    bool withheld(const QString& document, std::function<void()> again);
    void reply(const QString& document, int id, bool ok, const QString& value_json);
    // `units`: the text's length in UTF-16 units, counted only when it is held for a fetch.
    void answer(const QString& document, int id, bool ok, const QByteArray& utf8, qint64 units = -1);

    App& app_;
    QPointer<MainWindow> window_;
    // Arguments taken from the page; the queue waits for each in its turn.
    struct Upload {
        explicit Upload(qsizetype count) : received(std::size_t(count)) {}
        std::mutex mutex;
        std::condition_variable arrived;
        bool done = false;
        // The texts as UTF-8 bytes so far, in the order the call named them (the
        // JSON first, when it did not come in the call). Window thread only.
        std::vector<std::string> received;
        // All of them once the page has given its last piece; none: they are lost.
        std::optional<std::vector<std::string>> texts;
    };
    void take_upload(const QString& ticket, const std::shared_ptr<Upload>& upload);
    // Asks the page for the next piece of that upload.
    void take_piece(const QString& ticket, const std::shared_ptr<Upload>& upload);
    // Ends the wait for that upload with what the page gave (none: nothing), once.
    static void deliver(const std::shared_ptr<Upload>& upload, std::optional<std::vector<std::string>> texts);
    // Ends the wait for that upload: its arguments are lost.
    static void release(const std::shared_ptr<Upload>& upload);
    // Ends every wait for an upload that will never come.
    void release_uploads();

    QString document_;         // token of the document that called last
    QSet<QString> forgotten_;  // tokens of documents gone, never answered again
    std::vector<std::function<void()>> waiting_;  // answers kept while the window sets out
    std::vector<std::shared_ptr<Upload>> uploads_;
    PageOperations operations_;
    bool leaving_ = false;
    CommandQueue queue_;  // last member: joined first, while the rest still stands
};

}  // namespace qoa::shell

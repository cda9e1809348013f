// The page's operations: the flows that end in a write (the history
// registration, the report, its PDF, the results file, the Excel export,
// clearing the history, a re-print). The page tells us as each begins, with its
// kind and patient, and as it ends, so that one the page leaves open when it
// goes (a signal to the whole process group, a crash, its renderer killed, a
// reload) is known: the program names it when it ends, and the page that comes
// next tells the operator. Window thread only.
#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <string>
#include <vector>

namespace qoa::shell {

struct PageOperation {
    QString kind;     // "registration", "report", "pdf", "results", "export", "clearing", "reprint"
    QString patient;  // the patient's name, where the operation has one
};

// How the end report names it: "the history registration of Ana".
std::string describe_operation(const PageOperation& operation);

class PageOperations {
public:
    void begin(const QString& document, int id, PageOperation operation);
    void end(const QString& document, int id);
    // `document` went: what it left open is lost. An operation that begins
    // after its document went (its message crossed the end) is lost at once.
    void document_gone(const QString& document);
    bool gone(const QString& document) const { return gone_.contains(document); }
    // Every document still open goes (the window is torn down).
    void all_gone();
    // The operations lost since the last call, for the page that comes next, as
    // a JSON array of {kind, patient}; given once.
    QString take_untold();

private:
    void lose(const PageOperation& operation);

    QHash<QString, QMap<int, PageOperation>> open_;  // by document, in the order begun
    QSet<QString> gone_;  // documents that went
    std::vector<PageOperation> untold_;
};

}  // namespace qoa::shell

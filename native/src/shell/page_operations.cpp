/*
 * Keeps the operations each page document has begun and not yet ended, keyed by document and then
 * by id. When a document goes, or an operation begins for one that already went, each operation
 * still open is passed to note_lost_operation and also kept until the next page takes it as JSON.
 */
#include "shell/page_operations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "shell/lost_commands.h"

namespace qoa::shell {

namespace {

// A name longer than this is cut in the report line.
constexpr qsizetype kPatientChars = 120;

std::string of_patient(const PageOperation& op) {
    // A blank or all-space name adds nothing, so a "report" with patient "  " reads just "the
    // report".
    const QString name = op.patient.trimmed().left(kPatientChars);
    return name.isEmpty() ? std::string() : " of " + name.toStdString();
}

}  // namespace

std::string describe_operation(const PageOperation& op) {
    const QString& k = op.kind;
    if (k == QLatin1String("registration")) return "the history registration" + of_patient(op);
    if (k == QLatin1String("report")) return "the report" + of_patient(op);
    if (k == QLatin1String("pdf")) return "the PDF of the report" + of_patient(op);
    if (k == QLatin1String("results")) return "the results file" + of_patient(op);
    if (k == QLatin1String("export")) return "the Excel export of the history";
    if (k == QLatin1String("clearing")) return "the clearing of the history";
    if (k == QLatin1String("reprint")) return "the re-print of a report" + of_patient(op);
    return "an operation of the page";
}

void PageOperations::begin(const QString& document, int id, PageOperation operation) {
    // A begin whose document already went is never stored, so no later end or document_gone can
    // miss it.
    if (gone_.contains(document)) return lose(operation);
    open_[document].insert(id, std::move(operation));
}

void PageOperations::end(const QString& document, int id) {
    auto it = open_.find(document);
    if (it == open_.end()) return;
    it->remove(id);
    // An entry with no operations left is removed, so open_ holds only documents that still have
    // something open.
    if (it->isEmpty()) open_.erase(it);
}

void PageOperations::document_gone(const QString& document) {
    // An empty document name is neither marked gone nor cleared.
    if (document.isEmpty()) return;
    gone_.insert(document);
    const QMap<int, PageOperation> left = open_.take(document);
    for (const PageOperation& op : left) lose(op);
}

void PageOperations::all_gone() {
    // keys() is a copy, so document_gone can remove entries from open_ while this loop runs.
    for (const QString& document : open_.keys()) document_gone(document);
}

void PageOperations::lose(const PageOperation& operation) {
    note_lost_operation(describe_operation(operation));
    untold_.push_back(operation);
}

QString PageOperations::take_untold() {
    QJsonArray list;
    for (const PageOperation& op : untold_)
        list.append(QJsonObject{{QStringLiteral("kind"), op.kind}, {QStringLiteral("patient"), op.patient}});
    // Each lost operation is handed over only once; a second call with nothing new returns "[]".
    untold_.clear();
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace qoa::shell

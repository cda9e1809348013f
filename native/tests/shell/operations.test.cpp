// The page's operations as the native side keeps them: one ended is done, one
// its document left open is lost, named once in the end report and given once
// to the page that comes next.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "shell/lost_commands.h"
#include "shell/page_operations.h"

namespace qoa::shell {
namespace {

PageOperation op(const char* kind, const char* patient = "") {
    return PageOperation{QString::fromUtf8(kind), QString::fromUtf8(patient)};
}

QStringList kinds_of(const QString& untold_json) {
    QStringList kinds;
    for (const auto& v : QJsonDocument::fromJson(untold_json.toUtf8()).array())
        kinds << v.toObject().value(QStringLiteral("kind")).toString() + "/" +
                     v.toObject().value(QStringLiteral("patient")).toString();
    return kinds;
}

TEST(PageOperations, EachKindIsNamedWithItsPatient) {
    const struct {
        PageOperation operation;
        std::string text;
    } cases[] = {
        {op("registration", "Ana Lúcia"), "the history registration of Ana Lúcia"},
        {op("report", "Ana"), "the report of Ana"},
        {op("report"), "the report"},
        {op("pdf", "Ana"), "the PDF of the report of Ana"},
        {op("results", "Ana"), "the results file of Ana"},
        {op("export"), "the Excel export of the history"},
        {op("clearing"), "the clearing of the history"},
        {op("reprint"), "the re-print of a report"},
        {op("whatever", "Ana"), "an operation of the page"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_operation(c.operation), c.text) << c.operation.kind.toStdString();
}

TEST(PageOperations, WhatItsDocumentLeftOpenIsLostReportedOnceAndToldOnce) {
    PageOperations ops;
    ops.begin("doc1", 1, op("report", "Ana"));
    ops.begin("doc1", 2, op("registration", "Ana"));
    ops.begin("doc1", 3, op("results", "Ana"));
    ops.begin("doc1", 4, op("results", "Ana"));  // the question and the write inside it
    ops.end("doc1", 2);
    ops.begin("doc2", 1, op("export"));  // another document's: not gone
    ops.document_gone("doc1");

    EXPECT_EQ(kinds_of(ops.take_untold()), (QStringList{"report/Ana", "results/Ana", "results/Ana"}));
    EXPECT_EQ(kinds_of(ops.take_untold()), QStringList{});
    EXPECT_EQ(take_lost_reports(),
              (std::vector<std::string>{
                  "qoa: not completed, the page went during: the report of Ana, the results file of Ana"}));
}

TEST(PageOperations, OneBegunAfterItsDocumentWentIsLostAtOnce) {
    PageOperations ops;
    ops.document_gone("doc1");
    ops.begin("doc1", 7, op("registration", "Bruno"));
    ops.end("doc1", 7);  // nothing of a document gone is done any more
    EXPECT_EQ(take_lost_operations_report(),
              std::optional<std::string>("qoa: not completed, the page went during: the history registration of Bruno"));
}

TEST(PageOperations, TornDownWithOperationsOpenTheyAreLostAndEndedOnesAreNot) {
    PageOperations ops;
    ops.begin("doc1", 1, op("pdf", "Carla\nNova"));
    ops.begin("doc1", 2, op("clearing"));
    ops.end("doc1", 2);
    ops.all_gone();
    // A patient's name stays on one line.
    EXPECT_EQ(take_lost_operations_report(),
              std::optional<std::string>("qoa: not completed, the page went during: the PDF of the report of Carla?Nova"));
    ops.all_gone();
    EXPECT_EQ(take_lost_operations_report(), std::nullopt);
}

}  // namespace
}  // namespace qoa::shell

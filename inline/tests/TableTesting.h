#pragma once

// A real editor on a new paper with the block element views and the tables
// installed as the application installs them, plus the reading of its
// Markdown by the cmark-gfm command line and a stand-in for the code engine.

#include "editor/CodeCaptureProvider.h"
#include "editor/MarkdownSync.h"
#include "elements/TableHandlers.h"
#include "elements/tests/ElementsFixture.h"
#include "inline/TableContainerView.h"
#include "inline/TableElements.h"
#include "testing/MenuTesting.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUndoStack>

#include <functional>

namespace lumivarka::tablestest {

using namespace Qt::StringLiterals;
using Rows = QList<QStringList>;

// The cell texts of every table in the HTML that cmark-gfm makes of
// `markdown`, one list of rows per table, in order.
inline std::optional<QList<Rows>> tablesReadByCmarkGfm(const QString& markdown)
{
    const QString program = QStandardPaths::findExecutable(u"cmark-gfm"_s);
    if (program.isEmpty()) {
        ADD_FAILURE() << "cmark-gfm is not installed (Debian package cmark-gfm)";
        return std::nullopt;
    }
    QProcess process;
    process.start(program, {u"-e"_s, u"table"_s, u"-e"_s, u"strikethrough"_s, u"--smart"_s});
    process.write(markdown.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "cmark-gfm failed: " << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression tablePattern(
        u"<table>(.*?)</table>"_s, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rowPattern(u"<tr>(.*?)</tr>"_s, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellPattern(
        u"<t[hd][^>]*>(.*?)</t[hd]>"_s, QRegularExpression::DotMatchesEverythingOption);
    QList<Rows> tables;
    for (const QRegularExpressionMatch& table : tablePattern.globalMatch(html)) {
        Rows rows;
        const QString tableHtml = table.captured(1);
        for (const QRegularExpressionMatch& row : rowPattern.globalMatch(tableHtml)) {
            QStringList cells;
            const QString rowHtml = row.captured(1);
            for (const QRegularExpressionMatch& cell : cellPattern.globalMatch(rowHtml)) {
                QString text = cell.captured(1);
                text.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
                cells.append(text.replace(u"&amp;"_s, u"&"_s));
            }
            rows.append(cells);
        }
        tables.append(rows);
    }
    return tables;
}

// The code engine's stand-in: trusts or declines, records every program and
// answers each with `answer`.
class FakeCodeCapture final : public CodeCaptureProvider {
public:
    bool trusted = true;
    // Whether the engine counts as running on this machine, given files.
    bool onThisMachine = false;
    int trustRequests = 0;
    QStringList programs;
    QList<ComputeLanguage> languages;
    std::function<CodeCaptureResult(const QString& program)> answer
        = [](const QString&) { return CodeCaptureResult{}; };

    void requestCodeTrust(std::function<void()> allowed) override
    {
        ++trustRequests;
        if (trusted)
            allowed();
    }
    void runCapture(const QString& program, ComputeLanguage language,
        std::function<void(const CodeCaptureResult&)> finished) override
    {
        programs.append(program);
        languages.append(language);
        finished(answer(program));
    }
    bool runsOnThisMachine(ComputeLanguage) override { return onThisMachine; }
};

// Rows printed the way the capture prints them.
inline QString printedRows(const Rows& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines.append(row.join(QChar(0x1F)));
    return lines.join(QChar(0x1E));
}

using lumivarka::testing::menuItem;
using lumivarka::testing::menuTitles;

class TableEditorFixture : public elementstest::ElementsFixture {
protected:
    void openTables(const QString& manuscript, QSize size = QSize(900, 700))
    {
        ASSERT_NO_FATAL_FAILURE(open(manuscript, size));
        tables = new TableElements(editor.get());
        QApplication::setActiveWindow(editor.get());
        editor->activateWindow();
        settle();
    }

    std::shared_ptr<TableTextAttachment> table(int index = 0) const
    {
        const QList<int> positions = positionsOf(AttachmentKind::table);
        return index < positions.size() ? attachmentAt<TableTextAttachment>(positions[index]) : nullptr;
    }
    TableContainerView* view(int index = 0) const
    {
        const QList<int> positions = positionsOf(AttachmentKind::table);
        return index < positions.size() ? viewAt<TableContainerView>(positions[index]) : nullptr;
    }
    QString markdown() const
    {
        coordinator()->syncMarkdownNow();
        return coordinator()->sync().lastSynced();
    }
    QUndoStack& undoStack() const { return *text()->undoRecorder().undoStack(); }

    // The Markdown as written reads back, with cmark-gfm, as the same tables
    // the editor holds.
    void expectCmarkReadsTheTables() const
    {
        const std::optional<QList<Rows>> read = tablesReadByCmarkGfm(markdown());
        ASSERT_TRUE(read.has_value());
        const QList<int> positions = positionsOf(AttachmentKind::table);
        ASSERT_EQ(read->size(), positions.size()) << markdown().toStdString();
        for (int i = 0; i < positions.size(); ++i)
            EXPECT_EQ(read->at(i), attachmentAt<TableTextAttachment>(positions[i])->table.rows) << "table " << i;
    }

    TableElements* tables = nullptr; // child of the editor
};

} // namespace lumivarka::tablestest

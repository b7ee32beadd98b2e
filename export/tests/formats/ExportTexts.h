#pragma once

// What each export format prints for one manuscript, side by side: the
// Markdown export as written and as cmark-gfm renders it; the HTML page of the standard theme and of an
// article theme, and their text as a conforming parser reads it (scripts and
// styles left out); the Word document's paragraphs, table cells included, as
// python-docx opens it; and the PDF's text as pdftotext extracts it.

#include "export/docx/WordExport.h"
#include "export/html/HTMLArticlePage.h"
#include "export/pdf/PDFExporter.h"
#include "export/pipeline/MarkdownExport.h"
#include "model/PaperSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace lumivarka::exporttest {

struct Texts {
    QString markdown; // the file a reader opens: Paper.md of a folder
    QString markdownText; // its text as a CommonMark reader shows it
    QString standardPage; // HTML as written
    QString articlePage;
    QString standardText; // the pages' text
    QString articleText;
    QString wordXML; // word/document.xml
    QString wordText;
    QString pdfText;

    // The rendered formats by name, their text with white space collapsed.
    QMap<QString, QString> rendered() const
    {
        return {{QStringLiteral("HTML"), standardText.simplified()},
            {QStringLiteral("HTML article"), articleText.simplified()}, {QStringLiteral("Word"), wordText.simplified()},
            {QStringLiteral("PDF"), pdfText.simplified()}};
    }
};

// Runs a program with `input` on its standard input; nothing when it cannot
// start or fails.
inline std::optional<QByteArray> output(
    const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return std::nullopt;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// A python3 that imports html5lib and python-docx: the configured one, or the
// system's, where Debian's packages install them. Empty when neither does.
inline QString python()
{
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral(LUMIVARKA_PYTHON3), QStringLiteral("/usr/bin/python3")}) {
            if (output(candidate, {QStringLiteral("-c"), QStringLiteral("import html5lib, docx")}))
                return candidate;
        }
        return QString();
    }();
    return found;
}

inline std::optional<QString> htmlText(const QString& page)
{
    static const QString script = QStringLiteral(
        "import sys, html5lib\n"
        "root = html5lib.parse(sys.stdin.buffer.read().decode('utf-8'), namespaceHTMLElements=False)\n"
        "skipped = {'script', 'style', 'noscript', 'template', 'head'}\n"
        "blocks = {'p', 'li', 'figcaption', 'figure', 'div', 'section', 'tr', 'td', 'th', 'blockquote', 'br',\n"
        "          'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'pre', 'nav', 'header', 'footer', 'aside'}\n"
        "out = []\n"
        "stack = [(root, False)]\n"
        "while stack:\n"
        "    element, closing = stack.pop()\n"
        "    if closing:\n"
        "        if element.tag in blocks: out.append('\\n')\n"
        "        if element.tail: out.append(element.tail)\n"
        "        continue\n"
        "    if not isinstance(element.tag, str) or element.tag in skipped:\n"
        "        if element.tail: out.append(element.tail)\n"
        "        continue\n"
        "    if element.text: out.append(element.text)\n"
        "    stack.append((element, True))\n"
        "    for child in reversed(list(element)): stack.append((child, False))\n"
        "sys.stdout.write(''.join(out))\n");
    const auto text = output(python(), {QStringLiteral("-c"), script}, page.toUtf8());
    return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
}

inline std::optional<QString> wordText(const QString& path)
{
    static const QString script
        = QStringLiteral("import sys, docx\n"
                         "from docx.oxml.ns import qn\n"
                         "document = docx.Document(sys.argv[1])\n"
                         "for paragraph in document.element.body.iter(qn('w:p')):\n"
                         "    print(''.join(t.text or '' for t in paragraph.iter(qn('w:t'))))\n");
    const auto text = output(python(), {QStringLiteral("-c"), script, path});
    return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
}

// The PDF export's text as pdftotext extracts it; nothing when pdftotext is
// missing or the PDF cannot be written.
inline std::optional<QString> pdfText(
    const QString& manuscript, const PaperSettings& settings, const QMap<QString, QByteArray>& media = {})
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    const auto bytes = pdf::PDFExporter::render(manuscript, settings, media);
    QFile file(path);
    if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size())
        return std::nullopt;
    file.close();
    const auto text = output(
        QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    return text ? std::optional<QString>(QString::fromUtf8(*text)) : std::nullopt;
}

// Every format of the manuscript; nothing when a tool to read one is missing.
inline std::optional<Texts> exportTexts(
    const QString& manuscript, const PaperSettings& settings, const QMap<QString, QByteArray>& media = {})
{
    if (python().isEmpty() || !output(QStringLiteral("pdftotext"), {QStringLiteral("-v")}))
        return std::nullopt;
    Texts texts;
    ExportInputs inputs{.manuscript = manuscript, .settings = settings, .media = media};
    const ExportResult markdown = DocumentExporter::exportMarkdown(inputs);
    if (!markdown)
        return std::nullopt;
    texts.markdown = QString::fromUtf8(markdown->folderFiles.value(QStringLiteral("Paper.md"), markdown->data));
    // The Markdown as GitHub-flavoured CommonMark renders it, read as text.
    const auto markdownHTML = output(QStringLiteral("cmark-gfm"),
        {QStringLiteral("--extension"), QStringLiteral("table"), QStringLiteral("--unsafe")}, texts.markdown.toUtf8());
    if (!markdownHTML)
        return std::nullopt;
    const auto markdownText = htmlText(QString::fromUtf8(*markdownHTML));
    if (!markdownText)
        return std::nullopt;
    texts.markdownText = *markdownText;

    for (const auto& [theme, page] : {std::pair{HTMLExportTheme::standard, &texts.standardPage},
             std::pair{HTMLExportTheme::paper, &texts.articlePage}}) {
        ExportInputs themed = inputs;
        themed.settings.htmlTheme = theme;
        const ExportResult html = HTMLExporter::exportHTML(themed);
        if (!html)
            return std::nullopt;
        *page = QString::fromUtf8(html->data);
    }
    const auto standardText = htmlText(texts.standardPage);
    const auto articleText = htmlText(texts.articlePage);
    if (!standardText || !articleText)
        return std::nullopt;
    texts.standardText = *standardText;
    texts.articleText = *articleText;

    QTemporaryDir folder;
    const ExportResult word = docx::exportWord(inputs);
    if (!word)
        return std::nullopt;
    const QString wordPath = folder.filePath(QStringLiteral("paper.docx"));
    QFile file(wordPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(word->data) != word->data.size())
        return std::nullopt;
    file.close();
    const auto documentXML
        = output(QStringLiteral("unzip"), {QStringLiteral("-p"), wordPath, QStringLiteral("word/document.xml")});
    const auto docxText = wordText(wordPath);
    const auto printed = pdfText(manuscript, settings, media);
    if (!documentXML || !docxText || !printed)
        return std::nullopt;
    texts.wordXML = QString::fromUtf8(*documentXML);
    texts.wordText = *docxText;
    texts.pdfText = *printed;
    return texts;
}

} // namespace lumivarka::exporttest

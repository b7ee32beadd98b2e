#pragma once

// Turns the prepared manuscript into the body of word/document.xml: a flat
// run of w:p paragraphs and w:tbl tables. It walks the exports' one reading
// of the document (ExportDocument: what each block is, its id, number and
// caption) and renders each block's inlines from the parse. One
// renderer per export; it registers pictures, hyperlinks and ordered lists in
// the package it is given, which must outlive it.

#include "export/docx/WordML.h"
#include "export/docx/WordPackage.h"
#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/ExportDocument.h"
#include "manuscript/InlineTokens.h"
#include "markdown/Document.h"
#include "markdown/Node.h"
#include "model/DocumentLabels.h"
#include "model/HostFigure.h"
#include "model/Supplement.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka::docx {

class WordRenderer {
public:
    struct Inputs {
        QMap<QString, QByteArray> media; // by the name after "media/"
        QMap<QString, HostFigure> hostFigures; // export variants of code figures, keyed like media
        DocumentLabels labels;
        QList<Supplement> supplements;
        QString title; // trimmed; empty when the paper has none
        int headingOffset = 0;
        double columnWidth = 440; // points: the widest a picture may be
        double textWidth = 451.2; // points between the margins
        bool numbersBodyLines = false;
    };

    WordRenderer(Inputs inputs, WordPackage& package);

    // How many levels headings are lifted so that the top level becomes 1;
    // the first level-1 heading equal to the title does not count.
    static int headingOffset(const markdown::Document& document, const QString& title);
    // The same over top-level blocks in order.
    static int headingOffset(const QList<markdown::Node>& blocks, const QString& title);

    QString render(const markdown::Document& document);
    // Renders `front`, the body of the one reading and `back` as render()
    // renders a parse of the three joined, without parsing the body again:
    // its blocks are walked in the reading's parse with `writing`'s
    // citations and section numbers put in as the text would hold them.
    QString render(const markdown::Document& front, const DocumentExporter::Reading& reading,
        const DocumentExporter::BodyWriting& writing, const markdown::Document& back);

    // One inline drawing; also used for content the export places before the body.
    QString pictureRun(const WordPicture& picture, const QString& description);
    WordML::ParagraphProperties frontMatterProperties() const;

    QString bookmarkName(const QString& key);
    static QString headingSlug(const QString& text);

private:
    using ExportBlock = DocumentExporter::ExportBlock;

    QString renderBlock(const ExportBlock& block, const std::optional<QString>& style, int listLevel);
    QString renderHeading(const ExportBlock& block);
    QString renderList(const ExportBlock& block, int numberingID, const std::optional<QString>& style, int listLevel);
    QString renderCode(markdown::Node node);

    QString renderFigure(const ExportBlock& block);
    QString renderEquation(const ExportBlock& block);
    QString renderTable(const ExportBlock& block);
    QString captionParagraph(
        ReferenceKind kind, int number, const QString& text, const QString& elementID, bool keepsWithNext);
    QString captionTitleRuns(
        ReferenceKind kind, const QString& prefix, const QString& title, const WordML::RunFormat& format);

    QString renderInlines(
        markdown::Node first, markdown::Node stop, WordML::RunFormat format, const std::optional<QString>& style);
    QString renderChildren(markdown::Node parent, const WordML::RunFormat& format, const std::optional<QString>& style);
    QString renderInline(markdown::Node node, const WordML::RunFormat& format, const std::optional<QString>& style);
    // The text of text nodes and the soft line breaks between them.
    QString renderText(const QString& text, const WordML::RunFormat& format, const std::optional<QString>& style);
    QString renderPieces(
        const QList<InlineTokens::Piece>& pieces, const WordML::RunFormat& format, const std::optional<QString>& style);
    QString renderLink(markdown::Node node, const WordML::RunFormat& format, const std::optional<QString>& style);
    QString renderInlineImage(markdown::Node node);
    QString crossReferenceRun(const QString& id, const WordML::RunFormat& format, const std::optional<QString>& style);

    QString paragraph(const WordML::ParagraphProperties& properties, const QString& runs) const;
    WordML::ParagraphProperties styled(const std::optional<QString>& style) const;
    int textWidthTwips() const;

    // Nesting beyond this many blocks and inlines is written as plain text, so
    // that no manuscript can exhaust the stack.
    static constexpr int maximumDepth = 64;
    int m_depth = 0;
    // While the body of a reading is rendered: what its text lacks.
    const DocumentExporter::BodyWriting* m_writing = nullptr;
    // A heading's section number, put before the heading's first text.
    QString m_lead;
    QString cited(const QString& text) const;

    Inputs m_inputs;
    WordPackage& m_package;
    QMap<QString, int> m_referenceNumbers;
    // Those of the document rendered, for the Markdown of table captions.
    markdown::ParseOptions m_parseOptions{.sourcePositions = false};
    QHash<QString, QString> m_bookmarkNames; // key -> name
    QSet<QString> m_usedBookmarkNames;
    int m_nextBookmarkID = 0;
    bool m_hasSeenTitle = false;
    bool m_isInFrontMatter = true;
    bool m_isInBibliography = false;
};

} // namespace lumivarka::docx

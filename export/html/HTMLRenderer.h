#pragma once

// One Markdown-to-HTML rendering of a prepared manuscript (or of a short
// Markdown text such as an abstract), parsed by internal::parseProtected
// (export/ProtectedSpans.h) so that it finds the formulas the editor finds. It
// walks the exports' one reading of the document (ExportDocument: what each
// block is, its id, number and caption) and writes one fragment per block and
// per inline, resolving "[#id]" cross-references against the same reading's
// numbers, embedding media files as data URLs, and collecting the figures and
// tables the page lists in its navigation.
//
// Every text from the manuscript is escaped, attribute values included; raw
// HTML in the manuscript shows as its own source text, except the underline
// tags and the export's own citation markup. Those are kept balanced within
// the element they stand in (a paragraph, a heading, an emphasis, …): a
// closing tag with no opening tag there shows as text, and a tag left open is
// closed at the element's end, so that the manuscript never closes or leaves
// open an element of the page around it. Rendering never fails.
//
// One instance renders one document: the lists of figures and tables and the
// heading ids given carry over, so make a new renderer per document. Not thread-safe; use it from one thread.

#include "export/pipeline/DocumentExporter.h"
#include "export/pipeline/ExportDocument.h"
#include "markdown/Document.h"
#include "markdown/Node.h"
#include "model/DocumentLabels.h"
#include "model/Supplement.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace lumivarka {

class HTMLRenderer {
public:
    struct ListedElement {
        QString id;
        int number = 0;
        QString caption; // plain, trimmed; empty when the element has none

        friend bool operator==(const ListedElement&, const ListedElement&) = default;
    };

    // `media` maps file names (without "media/") to their bytes;
    // `interactiveFigures` maps media file names to HTML fragments that stand
    // in for the image (trusted: the export makes them).
    HTMLRenderer(QMap<QString, QByteArray> media, QMap<QString, QString> interactiveFigures,
        QList<Supplement> supplements, DocumentLabels labels);

    // Renders a whole document. Captions and cross-references print the
    // numbers of the one reading, nested figures and image-led paragraphs
    // included.
    QString render(const markdown::Document& document);
    // Renders `front`, the body of the one reading and `back` as a parse of
    // the three joined would render, without parsing the body again: the
    // front and back (short) are parsed here, and the body's blocks are
    // walked in the reading's parse with `writing`'s citations and section
    // numbers put in as the text would hold them.
    QString render(const DocumentExporter::Reading& reading, const DocumentExporter::BodyWriting& writing,
        const QString& front = QString(), const QString& back = QString());

    // Filled as figures and tables are rendered, in document order.
    const QList<ListedElement>& listOfFigures() const { return m_listOfFigures; }
    const QList<ListedElement>& listOfTables() const { return m_listOfTables; }

    // What stands in running text for "[#id]": a link to the element with
    // its kind name and number, or the name and "?" without a link when the
    // document has no such element.
    QString crossReference(const QString& id) const;

    // The src of an image: a data URL for a media file the export holds (a
    // PDF as a PNG of its first page, which browsers show), a web or data
    // image address escaped; nothing for any other source (a script address,
    // a path that would name a file beside the saved page).
    std::optional<QString> imageSource(const QString& source) const;

    // `<figcaption>` for a figure or table with its bold lead; no line feed.
    QString captionHTML(ReferenceKind kind, int number, const QString& text) const;
    // The same with the title already in HTML.
    QString figcaption(ReferenceKind kind, int number, const QString& escaped) const;

    // Levels of inline nesting rendered as markup; deeper content becomes
    // text. Blocks nest no deeper than the reading lets them.
    static constexpr int maximumNesting = 200;

private:
    using ExportBlock = DocumentExporter::ExportBlock;

    QString renderBlocks(const QList<ExportBlock>& blocks);
    QString renderBlock(const ExportBlock& block);
    QString renderHeading(const ExportBlock& block);
    QString renderList(const ExportBlock& block);
    QString renderListItem(const ExportBlock& block);
    QString renderHTMLBlock(const QString& text);
    QString renderFigure(const ExportBlock& block);
    QString renderTable(const ExportBlock& block);
    QString renderEquation(const ExportBlock& block);

    // Inlines: one node and its subtree, its children, or `first` and the
    // siblings after it.
    QString render(markdown::Node node);
    QString renderNode(markdown::Node node);
    QString renderChildren(markdown::Node node);
    QString renderSiblings(markdown::Node first);
    QString renderInlineHTML(markdown::Node node);
    // An allowed tag (HTMLExporter::isAllowedInlineTag) in the current run of
    // siblings, balanced as the header says.
    QString balancedTag(const QString& raw);
    QString renderText(const QString& text) const;
    // Text, formulas and cross-references.
    QString renderTokens(const QString& text) const;
    // Citations written into a text of the body being walked in the reading.
    QString cited(const QString& text) const;
    QString uniqueHeadingID(const QString& id);

    struct MissingMedia {
        bool missing = false;
        std::optional<QString> name;
    };
    MissingMedia missingMedia(const QString& source) const;

    QMap<QString, QByteArray> m_media;
    QMap<QString, QString> m_interactiveFigures;
    QList<Supplement> m_supplements;
    DocumentLabels m_labels;
    QMap<QString, int> m_referenceNumbers;
    QList<ListedElement> m_listOfFigures;
    QList<ListedElement> m_listOfTables;
    // Heading ids given so far, so that equal headings get distinct targets.
    QSet<QString> m_headingIDs;
    // One encoding per media file, however often the manuscript shows it.
    mutable QMap<QString, QString> m_dataURLs;
    // Those of the document rendered, for the Markdown of table captions.
    markdown::ParseOptions m_parseOptions{.sourcePositions = false};
    int m_depth = 0;
    // While the body of a reading is rendered: what its text lacks.
    const DocumentExporter::BodyWriting* m_writing = nullptr;
    // Allowed tags the manuscript opened and has not closed yet, innermost
    // last, each with the run of siblings (renderSiblings()) it was opened in.
    struct OpenTag {
        QString name;
        int run = 0;
    };
    QList<OpenTag> m_openTags;
    int m_runs = 0;
    int m_currentRun = 0;
};

} // namespace lumivarka

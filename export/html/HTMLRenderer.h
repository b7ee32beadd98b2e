#pragma once

// One Markdown-to-HTML rendering of a prepared manuscript (or of a short
// Markdown text such as an abstract), parsed by internal::parseProtected
// (export/ProtectedSpans.h) so that it finds the formulas the editor finds. It walks the syntax tree and writes one
// fragment per node, numbering figures, tables and display equations as it
// meets them, resolving "[#id]" cross-references against the document's
// element numbers, embedding media files as data URLs, and collecting the
// figures and tables the page lists in its navigation.
//
// Every text from the manuscript is escaped, attribute values included; raw
// HTML in the manuscript shows as its own source text, except the underline
// tags and the export's own citation markup. Rendering never fails.
//
// One instance renders one document: rendering a document replaces the
// cross-reference numbers but keeps counting, so make a new renderer per
// document. Not thread-safe; use it from one thread.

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

    // Renders a whole document. Cross-references print the numbers that the
    // captions of their targets print: the document is counted first with
    // the same rules, nested figures and image-led paragraphs included.
    QString render(const markdown::Document& document);
    // Renders one node and its subtree with the numbers known so far.
    QString render(markdown::Node node);
    QString renderChildren(markdown::Node node);
    // Renders `first` and the siblings after it.
    QString renderSiblings(markdown::Node first);

    // Filled as figures and tables are rendered, in document order.
    const QList<ListedElement>& listOfFigures() const { return m_listOfFigures; }
    const QList<ListedElement>& listOfTables() const { return m_listOfTables; }

    // What stands in running text for "[#id]": a link to the element with
    // its kind name and number, or the name and "?" without a link when the
    // document has no such element.
    QString crossReference(const QString& id) const;

    // The src of an image: a data URL for a media file the export holds (a
    // PDF as a PNG of its first page, which browsers show), the source
    // escaped otherwise.
    QString imageSource(const QString& source) const;

    // `<figcaption>` for a figure or table with its bold lead; no line feed.
    QString captionHTML(ReferenceKind kind, int number, const QString& text) const;
    // The same with the title already in HTML.
    QString figcaption(ReferenceKind kind, int number, const QString& escaped) const;

    // Levels of nesting rendered as markup; deeper content becomes text.
    static constexpr int maximumNesting = 200;

private:
    QString renderNode(markdown::Node node);
    QString renderHeading(markdown::Node node);
    QString renderParagraph(markdown::Node node);
    QString renderBlockQuote(markdown::Node node);
    QString renderList(markdown::Node node);
    QString renderListItem(markdown::Node node);
    QString renderCodeBlock(markdown::Node node);
    QString renderHTMLBlock(markdown::Node node);
    QString renderInlineHTML(markdown::Node node) const;
    QString renderText(const QString& text) const;
    QString renderFigure(markdown::Node image);
    QString renderTable(markdown::Node table);
    QString renderEquation(const QString& code);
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
    int m_figureNumber = 0;
    int m_equationNumber = 0;
    int m_tableNumber = 0;
    QMap<QString, int> m_referenceNumbers;
    std::optional<QString> m_pendingElementID;
    std::optional<QString> m_pendingTableCaption;
    QList<ListedElement> m_listOfFigures;
    QList<ListedElement> m_listOfTables;
    // Heading ids given so far, so that equal headings get distinct targets.
    QSet<QString> m_headingIDs;
    // One encoding per media file, however often the manuscript shows it.
    mutable QMap<QString, QString> m_dataURLs;
    // Those of the document rendered, for the Markdown of table captions.
    markdown::ParseOptions m_parseOptions{.sourcePositions = false};
    int m_depth = 0;
};

} // namespace lumivarka

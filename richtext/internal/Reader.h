#pragma once

// The Markdown reader behind MarkdownRichText: one Reader per call. Block
// rendering and numbering are in Reader.cpp, inline runs in ReaderInlines.cpp,
// the passes over the finished text in ReaderPasses.cpp.

#include "manuscript/AbstractSections.h"
#include "manuscript/FigureSource.h"
#include "markdown/Node.h"
#include "model/ComputeCache.h"
#include "model/Reference.h"
#include "model/Supplement.h"
#include "model/TableSource.h"
#include "richtext/ChipStyle.h"
#include "richtext/CitationChip.h"
#include "richtext/InlineChip.h"
#include "richtext/InlineStyle.h"
#include "richtext/MathTextAttachment.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <utility>

class QDeadlineTimer;

namespace lumivarka::MarkdownRichText {
struct ReadPiece;
}

namespace lumivarka::internal {

// Counters and the markers waiting for their element, shared by every chunk
// of one call.
struct Numbering {
    qint64 figure = 0;
    qint64 equation = 0;
    qint64 table = 0;
    std::optional<TableSource> pendingTableSource;
    std::optional<FigureSource> pendingFigureSource;
    std::optional<QString> pendingTableCaption;
    std::optional<QString> pendingElementID;
};

// The abstract sections of a manuscript: what
// DocumentExporter::scanAbstractSections finds, from as few lines as give
// the same sections.
DocumentExporter::AbstractScan scanAbstracts(QStringView markdown, DocumentLanguage language);

class Reader {
public:
    Reader(const PaperTheme& theme, const QList<Reference>& references, const QMap<QString, QByteArray>& media,
        const ComputeCache& computeCache, const QList<Supplement>& supplements);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // begin(), readBlock() until it answers false, then finish().
    StyledText read(const QString& markdown);
    // The pieces one after another (MarkdownRichText::ReadPiece).
    StyledText read(const QList<MarkdownRichText::ReadPiece>& pieces);

    // Reading in steps: begin() plans the reading of `markdown`; each
    // readBlock() renders the next top-level block (or abstract), false once
    // nothing is left; finish() runs the passes over the whole text and
    // hands it over. Whatever the steps, the text is the one read() makes.
    void begin(const QString& markdown);
    bool readBlock();
    StyledText finish();
    // How much of the Markdown begun has been rendered, from 0 to 1.
    double progress() const;
    // After begin(): the stretches of the manuscript are parsed on other
    // threads from now on, and readBlock() takes each parse when it comes to
    // it, waiting for it if need be. The parse is pure work on a copy of the
    // characters, which outlives this reader if need be.
    void parseInBackground();
    // Whether readBlock() would go on without waiting for a parse; waits for
    // the one it needs next until `deadline` at most.
    bool readyBy(const QDeadlineTimer& deadline);
    // finish() in steps, once readBlock() has answered false: beginFinish()
    // takes the text read, each finishStep() runs a share of the passes
    // over it until `deadline` (the passes over the chips take a call of
    // their own), true once all have run; takeFinished() hands the text
    // over. finish() is the three at once.
    void beginFinish();
    bool finishStep(const QDeadlineTimer& deadline);
    StyledText takeFinished();
    // How much of the passes have run, from 0 to 1.
    double finishProgress() const;
    // Whether the text read held nesting the dialect has none of (see
    // MarkdownRichText::ReadResult).
    bool simplified() const { return m_simplified; }

    // The text of a payload's base64, shared with the earlier payloads of
    // the same base64.
    QString payloadText(QStringView base64);

private:
    bool interactive() const { return m_theme.rendersInteractiveChrome; }

    // Blocks (Reader.cpp)
    // A chunk's parse on another thread, with what it gives.
    struct BackgroundParse;
    // A stretch of the manuscript parsed on its own (the whole of it, or
    // the lines between abstracts), or an abstract.
    struct Segment {
        qsizetype offset = 0; // of `chunk` in the manuscript
        QStringView chunk;
        std::optional<std::pair<QString, QString>> abstract; // language and text
        // An abstract's lines in the manuscript.
        QStringView source;
        // Kept as it stands (front matter), not parsed.
        bool kept = false;
        // The parse of `chunk` on another thread, if one was started.
        std::shared_ptr<BackgroundParse> parse = {};
    };
    // The parsed chunk being rendered block by block.
    struct ChunkWalk;
    // `chunk` (at `offset` in the manuscript) parsed, with the lines the
    // editor keeps Markdown by when `keepsLines`; no document when the
    // parser refused the text. Touches nothing else: any thread.
    static std::unique_ptr<ChunkWalk> parseChunk(QStringView chunk, qsizetype offset, bool keepsLines);
    // Starts the walk of `segment`'s chunk, parsed now or taken from its
    // parse in the background; no walk when there is nothing to walk (what
    // could be rendered is already in the text).
    void startChunk(const Segment& segment);
    // Renders the walk's next block; false when it had none left.
    bool walkBlock();
    StyledText renderBlock(markdown::Node node, int depth);
    // Appends one top-level block with its separator, or nothing.
    void appendBlock(markdown::Node block, StyledText& out);
    void renderParagraph(markdown::Node paragraph, StyledText& out);
    StyledText renderFigure(markdown::Node image, qint64 number, const std::optional<FigureSource>& source,
        const std::optional<QString>& elementID);
    StyledText renderCodeBlock(markdown::Node node);
    void readMarkers(markdown::Node htmlBlock);
    // Markdown the editor has no element for, shown and kept as it stands:
    // one paragraph of the lines of `source`.
    void appendKeptSource(QStringView source, StyledText& out);
    // Appends a block read from `source` (a view of the manuscript) to the
    // result, its paragraphs marked with what they were read from
    // (ReadSource); a block that renders nothing (markers waiting for their
    // element) goes with the next one. An item of a list read item by item
    // remembers its marker and, in a tight list, the list.
    void appendRead(StyledText&& block, QStringView source, QStringView listMarker = {}, int tightList = 0);
    // The lines of each item of a list whose items hold one paragraph each,
    // in order; none for another list.
    std::optional<QList<QStringView>> itemSources(markdown::Node list) const;
    // Gives every read block's paragraphs the fingerprint of the writer's
    // Markdown for them, and the last one what followed it: a share of the
    // work per call, true once all is done (see finishStep()).
    struct Learning;
    bool learnReadSources(StyledText& text, Learning& learning, const QDeadlineTimer& deadline) const;
    // A list or a quote with everything it holds, at one level.
    void renderNested(markdown::Node block, StyledText& output, int depth);
    static markdown::Node imageLead(markdown::Node paragraph);
    // One list paragraph, unless the item holds no text; `marksStart` puts
    // the number on the marker as the list's start.
    bool renderListItem(markdown::Node item, bool ordered, qint64 number, bool marksStart, StyledText& out);
    void renderQuoteParagraph(markdown::Node paragraph, StyledText& output);
    StyledText abstractElement(const QString& languageRaw, const QString& text);
    // A "\n" with the attributes of the last character of `out`, less the
    // element attributes (no attributes after nothing).
    void appendSeparator(StyledText& out) const;

    // Inline runs (ReaderInlines.cpp); each appends to `out`.
    void renderInlines(markdown::Node first, int headingLevel, bool isBody, InlineStyle style, StyledText& out);
    void renderTextRun(QStringView text, int headingLevel, bool isBody, InlineStyle style, StyledText& out);
    void styledRun(QStringView text, int headingLevel, bool isBody, InlineStyle style, StyledText& out);
    void inlinePicture(markdown::Node image, int headingLevel, bool isBody, StyledText& out);
    void inlineCode(const QString& code, int headingLevel, bool isBody, InlineStyle style, StyledText& out);
    // The chip fonts of a paragraph kind. In a heading the paragraph carries
    // the heading level too, so that a heading led by a chip stays a heading.
    const ChipStyle& chipStyleFor(int headingLevel, bool isBody);

    // Passes (ReaderPasses.cpp)
    void resolveInlineValues(StyledText& text);
    void resolveCrossReferences(StyledText& text);
    void appendTrailingParagraph(StyledText& text);

    const QTextBlockFormat& bodyParagraph() const { return m_bodyParagraph; }

    const PaperTheme& m_theme;
    const QList<Reference>& m_references;
    // Each key's first reference: a paper cites thousands of times, and a
    // search of the list per distinct key grew with their product.
    QHash<QString, const Reference*> m_referencesByKey;
    const QMap<QString, QByteArray>& m_media;
    const ComputeCache& m_computeCache;
    const QList<Supplement>& m_supplements;
    Numbering m_numbering;
    bool m_simplified = false;

    // The reading in steps: the manuscript, its segments, the walk of the
    // current one and the text so far.
    QString m_markdown;
    QList<Segment> m_segments;
    qsizetype m_nextSegment = 0;
    std::unique_ptr<ChunkWalk> m_walk;
    StyledText m_result;
    // The passes over the text read, once begun.
    struct Finishing;
    std::unique_ptr<Finishing> m_finishing;
    // The read blocks so far: where the last one ends in the manuscript, its
    // ReadSource id (0 when something unmarked came after it), where blocks
    // waiting for the next one begin (-1 for none), and what followed the
    // last one at the end.
    qsizetype m_lastSourceEnd = -1;
    int m_lastSourceID = 0;
    qsizetype m_pendingSourceStart = -1;
    bool m_marksSources = false;
    QString m_trailing;

    // Formats of styled runs by (level, body, style); reusing one format
    // object lets the text document skip hashing it again.
    struct RunFormats {
        QTextCharFormat format;
        QTextBlockFormat paragraph;
    };
    QHash<quint64, RunFormats> m_runFormats;
    QHash<int, ChipStyle> m_chipStyles; // by heading level, -1 for body text

    // Chips repeat their sources (one formula, key or id many times): the
    // decoded source (payloadText), the chip's format and its attachment are
    // made once per source and style and shared, so that a text of many
    // equal chips holds one copy of each, and the document one character
    // format for all of them. Bounded: a text may hold as many sources as
    // chips.
    struct MathChip {
        QTextCharFormat format;
        std::shared_ptr<MathTextAttachment> attachment;
    };
    const MathChip& mathChipFor(int headingLevel, bool isBody, const QString& latex);
    struct CitationFormat {
        CitationChipLook look;
        QTextCharFormat format;
        std::shared_ptr<InlineChipAttachment> chip;
    };
    const CitationFormat& citationFormatFor(int headingLevel, bool isBody, const QString& key);
    const QTextCharFormat& referenceFormatFor(int headingLevel, bool isBody, const QString& id);
    // The chips of the cross-reference pass, once the numbers are known.
    struct ReferenceChip {
        QTextCharFormat format;
        std::shared_ptr<InlineChipAttachment> chip;
    };
    // Past this many entries a cache starts again: a text of that many
    // distinct sources gains little from sharing them.
    static constexpr qsizetype chipCacheLimit = 4096;
    QHash<QString, QString> m_payloadTexts; // by base64
    QHash<std::pair<int, QString>, MathChip> m_mathChips; // by chip style and LaTeX
    QHash<std::pair<int, QString>, CitationFormat> m_citationFormats; // by chip style and key
    QHash<std::pair<int, QString>, QTextCharFormat> m_referenceFormats; // by chip style and id
    QHash<std::pair<int, QString>, ReferenceChip> m_referenceChips; // by chip style and id
    // The theme's labels, which every formula of the text shares.
    std::shared_ptr<const DocumentLabels> m_mathLabels;
    // What a cross-reference holds until the cross-reference pass makes its
    // chip: one for all of them.
    std::shared_ptr<InlineChipAttachment> m_pendingReferenceChip;
    QString m_textBuffer; // the text of the text nodes being rendered
    QColor m_textColor;
    QFont m_bodyFont;
    QTextBlockFormat m_bodyParagraph;
    QTextBlockFormat m_centredParagraph;

    // Formats every list, quote and element of the text shares, made on
    // first use. Shared formats compare by identity, which spares the
    // comparisons of whole property lists when runs are joined and when the
    // document looks its formats up.
    QTextCharFormat m_bodyFontFormat; // the body font alone: elements start from it
    QTextCharFormat m_bodyTextFormat; // the body font and colour
    struct ListFormats {
        QTextCharFormat marker;
        QTextBlockFormat paragraph;
    };
    const ListFormats& listFormats(bool ordered);
    std::optional<ListFormats> m_listFormats[2]; // bullet, ordered
    struct QuoteFormats {
        QColor color;
        QTextBlockFormat paragraph;
        QTextBlockFormat attribution;
        // Run formats and the same in the quote colour.
        QList<std::pair<QTextCharFormat, QTextCharFormat>> recoloured;
    };
    QuoteFormats& quoteFormats();
    std::optional<QuoteFormats> m_quoteFormats;
};

} // namespace lumivarka::internal

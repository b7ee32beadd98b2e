#include "manuscript/ElementIDCanonicalizer.h"

#include "manuscript/ElementID.h"
#include "manuscript/internal/ElementBlocks.h"
#include "markdown/QtText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::ElementIDCanonicalizer {

namespace {

// An element with the lines (1-based, inclusive) of the HTML block whose
// marker gave it its id.
struct MarkedElement {
    Element element;
    int markerFirstLine = 0;
    int markerLastLine = 0;
};

QList<MarkedElement> markedElements(const markdown::Document& document)
{
    QList<MarkedElement> elements;
    std::optional<MarkedElement> pending;
    for (const markdown::Node block : document.root().children()) {
        if (block.kind() == markdown::NodeKind::htmlBlock) {
            const QStringList ids = internal::commentElementIDs(block.literal());
            if (!ids.isEmpty()) {
                // cmark-gfm's end of an HTML block is unreliable (see
                // SourceRange.h); its text tells how many lines it spans.
                const std::string_view html = block.literal();
                const auto lines
                    = static_cast<int>(std::ranges::count(html, '\n')) + (html.empty() || html.back() != '\n' ? 1 : 0);
                const int firstLine = block.sourceRange().start.line;
                pending = MarkedElement{{ids.last(), ReferenceKind::figure}, firstLine, firstLine + lines - 1};
            }
            continue;
        }
        const std::optional<ReferenceKind> kind = internal::elementKind(block);
        if (!kind)
            continue;
        if (pending) {
            pending->element.kind = *kind;
            elements.append(*pending);
        }
        pending.reset();
    }
    return elements;
}

// UTF-16 offsets of the starts of the text's lines, as cmark-gfm counts lines
// ("\n", "\r\n" and "\r" end a line): entry k is the start of line k + 1,
// and one more entry holds the text's end.
QList<qsizetype> lineStarts(const QString& text)
{
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (text[i] == u'\n' || text[i] == u'\r')
            starts.append(i + 1);
    }
    starts.append(text.size());
    return starts;
}

struct KeyedRename {
    QString oldID;
    ReferenceKind kind;

    friend bool operator==(const KeyedRename&, const KeyedRename&) = default;
};

size_t qHash(const KeyedRename& key, size_t seed = 0)
{
    return qHashMulti(seed, key.oldID, static_cast<int>(key.kind));
}

} // namespace

QList<Element> elementIDs(const markdown::Document& document)
{
    QList<Element> result;
    for (const MarkedElement& marked : markedElements(document))
        result.append(marked.element);
    return result;
}

QString canonicalize(const QString& manuscript)
{
    const std::expected<markdown::Document, markdown::ParseError> document = markdown::parse(manuscript);
    if (!document)
        return manuscript;
    const QList<MarkedElement> elements = markedElements(*document);

    QSet<QString> inUse;
    for (const MarkedElement& marked : elements) {
        if (referenceKindFromElementID(marked.element.id))
            inUse.insert(marked.element.id);
    }

    // New ids per old id and kind, handed out in document order.
    QHash<KeyedRename, QString> renames;
    QList<KeyedRename> renameOrder;
    for (const MarkedElement& marked : elements) {
        const Element& element = marked.element;
        if (referenceKindFromElementID(element.id) == element.kind)
            continue;
        const KeyedRename key{element.id, element.kind};
        if (renames.contains(key))
            continue;
        const QString newID = newElementID(element.kind, inUse);
        inUse.insert(newID);
        renames.insert(key, newID);
        renameOrder.append(key);
    }
    if (renames.isEmpty())
        return manuscript;

    // The kind that keeps each id's cross-references: the kind its form
    // names when an element of that kind carries it, else the first's.
    QHash<QString, ReferenceKind> owningKind;
    for (const MarkedElement& marked : elements) {
        const Element& element = marked.element;
        const std::optional<ReferenceKind> formKind = referenceKindFromElementID(element.id);
        if (formKind == element.kind)
            owningKind.insert(element.id, element.kind);
        else if (!owningKind.contains(element.id))
            owningKind.insert(element.id, element.kind);
    }

    // Markers of elements whose kind does not own their id are rewritten in
    // place, last block first so that earlier offsets stay put; the owning
    // kind's renames then run over the whole text.
    QString text = manuscript;
    const QList<qsizetype> starts = lineStarts(text);
    QList<const MarkedElement*> inPlace;
    for (const MarkedElement& marked : elements) {
        if (renames.contains({marked.element.id, marked.element.kind})
            && owningKind.value(marked.element.id) != marked.element.kind)
            inPlace.append(&marked);
    }
    std::ranges::sort(inPlace, std::greater<>(), [](const MarkedElement* marked) { return marked->markerFirstLine; });
    for (const MarkedElement* marked : inPlace) {
        const qsizetype last = starts.size() - 1;
        const qsizetype begin = starts[std::clamp<qsizetype>(marked->markerFirstLine - 1, 0, last)];
        const qsizetype end = starts[std::clamp<qsizetype>(marked->markerLastLine, 0, last)];
        const QString& newID = renames.value({marked->element.id, marked->element.kind});
        text.replace(begin, end - begin, rename(marked->element.id, newID, text.sliced(begin, end - begin)));
    }
    for (const KeyedRename& key : renameOrder) {
        if (owningKind.value(key.oldID) == key.kind)
            text = rename(key.oldID, renames.value(key), text);
    }
    return text;
}

QString rename(QStringView oldID, QStringView newID, const QString& text)
{
    const QString escaped = QRegularExpression::escape(oldID);
    // \s as the platform's regular expressions read it: Unicode white space.
    const QRegularExpression marker(
        u"(<!--\\s*lumivarka-id:\\s*)"_s + escaped + u"(\\s*-->)"_s, QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpression reference(u"\\[#"_s + escaped + u"\\]"_s);

    QString markersDone;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch& match : marker.globalMatch(text)) {
        markersDone += QStringView(text).sliced(copied, match.capturedStart() - copied);
        markersDone += match.capturedView(1);
        markersDone += newID;
        markersDone += match.capturedView(2);
        copied = match.capturedEnd();
    }
    markersDone += QStringView(text).sliced(copied);

    QString result;
    copied = 0;
    for (const QRegularExpressionMatch& match : reference.globalMatch(markersDone)) {
        result += QStringView(markersDone).sliced(copied, match.capturedStart() - copied);
        result += u"[#"_s;
        result += newID;
        result += u']';
        copied = match.capturedEnd();
    }
    result += QStringView(markersDone).sliced(copied);
    return result;
}

} // namespace lumivarka::ElementIDCanonicalizer

/*
 * Carries a piece of a manuscript through the clipboard, as Markdown with the image bytes it
 * refers to. Copying goes from fromSelection() through fragmentMimeData(), which encodes the
 * payload as JSON; pasting goes back through fragmentFromMimeData() to preparePaste(). That last
 * step settles name clashes with the target paper but changes nothing in it: the caller gets the
 * Markdown to insert and the images to add, and applies both. Images are matched throughout by
 * file name, the last component of their path.
 */
#include "richtext/ClipboardPayload.h"

#include "model/Supplement.h"
#include "platform/Json.h"
#include "richtext/FigureImages.h"
#include "richtext/FigureTextAttachment.h"
#include "richtext/ListKind.h"
#include "richtext/MarkdownRichText.h"
#include "richtext/TextAttachment.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"
#include "theme/PaperTheme.h"

#include <QJsonDocument>
#include <QMimeData>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Writer and reader share these two names; a changed one makes fragments copied by a differently
// built program unreadable.
const QString markdownKey = u"markdown"_s;
const QString mediaKey = u"media"_s;

// "plot.png" -> "plot-2.png"; a name without extension gets the number at
// its end.
QString numberedName(const QString& name, int number)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = u'-' + QString::number(number);
    // A dot at the very start counts as no extension, so ".png" becomes ".png-2", while "a.tar.gz"
    // becomes "a.tar-2.gz".
    if (dot <= 0)
        return name + suffix;
    return name.first(dot) + suffix + name.mid(dot);
}

QString renamedPath(const QString& path, const QMap<QString, QString>& renamed)
{
    const QString name = lastPathComponent(path);
    const auto found = renamed.constFind(name);
    if (found == renamed.constEnd())
        return path;
    // Only the last component is exchanged: "figures/plot.png" with plot.png renamed to plot-2.png
    // gives "figures/plot-2.png".
    return path.first(path.size() - name.size()) + *found;
}

} // namespace

QJsonObject PaperClipboardPayload::toJson() const
{
    QJsonObject images;
    for (auto it = media.constBegin(); it != media.constEnd(); ++it)
        images.insert(it.key(), json::fromBytes(it.value()));
    return QJsonObject{{markdownKey, markdown}, {mediaKey, images}};
}

std::optional<PaperClipboardPayload> PaperClipboardPayload::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(markdownKey);
    const QJsonValue images = object.value(mediaKey);
    if (!text.isString() || !images.isObject())
        return std::nullopt;
    PaperClipboardPayload payload;
    payload.markdown = text.toString();
    const QJsonObject imageObject = images.toObject();
    for (auto it = imageObject.constBegin(); it != imageObject.constEnd(); ++it) {
        std::optional<QByteArray> bytes = json::toBytes(it.value());
        // One undecodable image rejects the whole payload, so a paste never starts from a fragment
        // that lacks some of its pictures.
        if (!bytes)
            return std::nullopt;
        payload.media.insert(it.key(), std::move(*bytes));
    }
    return payload;
}

QByteArray PaperClipboardPayload::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<PaperClipboardPayload> PaperClipboardPayload::decoded(const QByteArray& json)
{
    const std::expected<QJsonValue, json::ParseError> value = json::parseValue(json);
    if (!value)
        return std::nullopt;
    return fromJson(*value);
}

PaperClipboardPayload PaperClipboardPayload::fromSelection(
    const QTextDocument& document, int from, int to, const QMap<QString, QByteArray>& paperMedia)
{
    PaperClipboardPayload payload;
    // Written for the whole range first; this result stands when the selection spans paragraphs,
    // takes in a paragraph break or holds a block element.
    payload.markdown = MarkdownRichText::markdown(document, from, to);
    // A selection within one paragraph is text, not a paragraph: written
    // with its list marker or heading prefix, it would come back as a new
    // item or heading, or, pasted within a line, as a literal "1.\t".
    // A block element is a paragraph of its own and is copied as one.
    const QTextBlock first = document.findBlock(from);
    // A block's length counts its closing separator. A block at 10 with five characters has length
    // 6, so an end up to 15 is within the paragraph, and 16 includes the break.
    if (first.isValid() && to <= first.position() + first.length() - 1
        && std::ranges::none_of(attributeRuns(document, TextRange{from, to - from}),
            [](const AttributeRun& run) { return isBlockElementRun(run.attributes.character); })) {
        int start = from;
        if (listKind(first.blockFormat()).has_value()) {
            // The visible marker ends at the paragraph's first tab.
            const qsizetype tab = first.text().indexOf(u'\t');
            // With the block at 100 and the text "1.\tabc" the content starts at 103. A selection
            // from 101 is moved there, one from 105 stays where it is.
            if (tab >= 0)
                start = std::max(from, first.position() + int(tab) + 1);
        }
        // A selection lying wholly inside the marker ends before the new start; the length is then
        // held at 0 and the text comes out empty.
        StyledText text = styledTextIn(document, TextRange{start, std::max(to - start, 0)});
        // List and heading are told from the paragraph format, so an empty one makes the writer
        // treat the runs as plain body text; their character formats stay.
        text.forEachRun([](StyledRun& run) { run.paragraph = QTextBlockFormat(); });
        payload.markdown = MarkdownRichText::markdown(text);
    }
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The first and last blocks can reach beyond the selection. Fragments that merely
            // touch the half-open range at either end are passed over.
            if (fragment.position() + fragment.length() <= from || fragment.position() >= to)
                continue;
            const std::optional<QString> path = stringAttribute(fragment.charFormat(), TextAttribute::paperImagePath);
            if (!path)
                continue;
            const QString name = lastPathComponent(*path);
            const auto bytes = paperMedia.constFind(name);
            if (bytes != paperMedia.constEnd())
                payload.media.insert(name, *bytes);
        }
    }
    return payload;
}

QString fragmentMimeType()
{
    return u"application/x-lumivarka-fragment"_s;
}

std::unique_ptr<QMimeData> fragmentMimeData(const PaperClipboardPayload& payload)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(fragmentMimeType(), payload.encoded());
    data->setText(payload.markdown);
    return data;
}

std::optional<PaperClipboardPayload> fragmentFromMimeData(const QMimeData& data)
{
    if (!data.hasFormat(fragmentMimeType()))
        return std::nullopt;
    return PaperClipboardPayload::decoded(data.data(fragmentMimeType()));
}

FragmentPaste preparePaste(const PaperClipboardPayload& payload, const QMap<QString, QByteArray>& paperMedia)
{
    FragmentPaste paste;
    paste.markdown = payload.markdown;
    // Names in the payload count as taken even before their turn comes, so a renamed image cannot
    // take the name of another pasted one.
    const auto taken = [&](const QString& name) {
        return paperMedia.contains(name) || payload.media.contains(name) || paste.addedMedia.contains(name);
    };
    for (auto it = payload.media.constBegin(); it != payload.media.constEnd(); ++it) {
        const QString& name = it.key();
        // This test and the one in the loop below let only names that safeFileName() leaves alone
        // into addedMedia.
        if (Supplement::safeFileName(name) != name)
            continue;
        const auto existing = paperMedia.constFind(name);
        if (existing == paperMedia.constEnd()) {
            paste.addedMedia.insert(name, it.value());
            continue;
        }
        if (*existing == it.value())
            continue; // the paper holds this very picture
        // Another picture of the same name: the pasted one would show the
        // paper's picture, so it comes in under a name of its own.
        int number = 2;
        QString fresh = numberedName(name, number);
        while (taken(fresh) || Supplement::safeFileName(fresh) != fresh)
            fresh = numberedName(name, ++number);
        paste.addedMedia.insert(fresh, it.value());
        paste.renamed.insert(name, fresh);
    }
    // Without a rename the Markdown goes back exactly as it was copied, spared a pass through
    // reader and writer.
    if (paste.renamed.isEmpty())
        return paste;

    // The Markdown names the new files: read, renamed in the styled text and
    // written again, as the paste would read it anyway.
    StyledText text = MarkdownRichText::styledText(payload.markdown, PaperTheme::standard(), {}, {}, {}, {});
    text.forEachRun([&](StyledRun& run) {
        const std::optional<QString> path = stringAttribute(run.format, TextAttribute::paperImagePath);
        if (!path)
            return;
        // A figure holds its path twice, in the run's format and on the attachment. Both are
        // changed so that they keep naming the same file.
        setAttribute(run.format, TextAttribute::paperImagePath, renamedPath(*path, paste.renamed));
        if (auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(run.attachment))
            figure->figurePath = renamedPath(figure->figurePath, paste.renamed);
    });
    paste.markdown = MarkdownRichText::markdown(text);
    return paste;
}

} // namespace lumivarka

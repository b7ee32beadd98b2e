/*
 * Renders a paper's supplements for export, as Markdown or as HTML list items, and picks the files
 * that go with them. entry() reduces a supplement to display strings; markdownLine() and
 * htmlItem() escape these for their own format, so an Entry must hold unescaped text. Labels,
 * links and file names all take their number from the position in the settings' list, which is why
 * the links of fileLink() match the keys of exportFiles().
 */
#include "model/SupplementExport.h"

#include "model/LanguageLabels.h"
#include "model/MarkdownEscaping.h"
#include "platform/MarkupEscaping.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka::SupplementExport {

namespace {

constexpr QChar noBreakSpace(0x00A0);

// A line break inside a title or caption could otherwise split the Markdown paragraph it stands
// in.
QString singleLine(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result) {
        if (unicode::isLineBreak(c.unicode()))
            c = u' ';
    }
    return result;
}

// `text` goes in as it stands, so any escaping is up to the caller.
QString fileLink(const QString& text, const Supplement& supplement, int number)
{
    return u'[' + text + u"](supplements/"_s + supplement.exportFileName(number) + u')';
}

// Sizes follow the paper's language, not the system's locale.
QLocale localeOf(const PaperSettings& settings)
{
    return QLocale(rawValue(settings.language));
}

} // namespace

QList<Entry> entries(const PaperSettings& settings)
{
    const QLocale locale = localeOf(settings);
    QList<Entry> result;
    result.reserve(settings.supplements.size());
    for (qsizetype i = 0; i < settings.supplements.size(); ++i)
        result.append(entry(i, settings.supplements[i], locale, settings));
    return result;
}

Entry entry(qsizetype index, const Supplement& supplement, const QLocale& locale, const PaperSettings& settings)
{
    const QString extension = supplement.fileExtension().toUpper();
    const QString size = Supplement::sizeText(supplement.byteCount, locale);
    // For a "csv" file of 1500 bytes the facts read "CSV, 1.5 KB" in English; without an extension
    // they are the size alone.
    return Entry{
        .id = supplement.anchor(),
        .label = documentLabels(settings).supplementLabel(static_cast<int>(index + 1), QStringView(&noBreakSpace, 1)),
        .title = unicode::trimmingWhitespaceAndNewlines(supplement.title),
        .caption = unicode::trimmingWhitespaceAndNewlines(supplement.caption),
        .fileFacts = extension.isEmpty() ? size : extension + u", "_s + size,
    };
}

QString reference(QStringView anchor, const PaperSettings& settings, bool linkFiles)
{
    const std::optional<int> number = ordinal(settings.supplements, anchor);
    const QString label = documentLabels(settings).supplementLabel(number, QStringView(&noBreakSpace, 1));
    // An unknown anchor still gets a label, made without a number, but no link. A number that is
    // set is at least 1 and within the list, so the index is valid.
    if (linkFiles && number)
        return fileLink(label, settings.supplements[*number - 1], *number);
    return label;
}

QString section(const PaperSettings& settings, bool linkFiles)
{
    // Returning early avoids a heading with nothing below it.
    if (settings.supplements.isEmpty())
        return QString();
    QStringList paragraphs{u"## "_s + supplementLabels(settings.language).heading};
    const QList<Entry> all = entries(settings);
    for (qsizetype i = 0; i < all.size(); ++i)
        paragraphs.append(markdownLine(i, all[i], linkFiles, settings));
    return paragraphs.join(u"\n\n"_s);
}

QString markdownLine(qsizetype index, const Entry& entry, bool linkFiles, const PaperSettings& settings)
{
    QString title = MarkdownEscaping::escaped(singleLine(entry.title));
    // The title is escaped before it is wrapped, so the link's own brackets stay markup. An index
    // outside the list merely drops the link.
    if (linkFiles && index >= 0 && index < settings.supplements.size())
        title = fileLink(title, settings.supplements[index], static_cast<int>(index + 1));
    QString line = u"**"_s + MarkdownEscaping::escaped(entry.label) + u".** "_s + title;
    if (!entry.caption.isEmpty())
        line += u". "_s + MarkdownEscaping::escaped(singleLine(entry.caption));
    // The extension is the file's own text: a name like "x.[a](b)" must not
    // become a link.
    line += u" ("_s + MarkdownEscaping::escaped(singleLine(entry.fileFacts)) + u')';
    return line;
}

QString htmlItem(const Entry& entry, const QSet<QString>& includedIDs, const PaperSettings& settings)
{
    // The set holds plain anchors, so the lookup must use entry.id and not the escaped `id`.
    const bool included = includedIDs.contains(entry.id);
    const QString id = escapeHTML(entry.id);
    QString item = u"<li id=\""_s + id + u"\"><strong>"_s + escapeHTML(entry.label) + u".</strong> "_s;
    if (included)
        item += u"<a class=\"supp-open\" href=\"#"_s + id + u"\">"_s + escapeHTML(entry.title) + u"</a>"_s;
    else
        item += escapeHTML(entry.title);
    if (!entry.caption.isEmpty())
        item += u". "_s + escapeHTML(entry.caption);
    // Put together unescaped and escaped once below, so the added words are covered and nothing is
    // escaped twice.
    QString facts = entry.fileFacts;
    if (!included)
        facts += u", "_s + supplementLabels(settings.language).providedSeparately;
    item += u" <span class=\"supplement-file\">("_s + escapeHTML(facts) + u")</span></li>"_s;
    return item;
}

QMap<QString, QByteArray> exportFiles(const PaperSettings& settings, const QMap<QString, QByteArray>& files)
{
    QMap<QString, QByteArray> result;
    for (qsizetype i = 0; i < settings.supplements.size(); ++i) {
        const Supplement& supplement = settings.supplements[i];
        const auto file = files.constFind(supplement.storedName);
        // A supplement whose bytes are not in `files` is left out but keeps its number: if the
        // second is absent, the third is still exported as "S3", as its label says.
        if (file != files.cend())
            result.insert(u"supplements/"_s + supplement.exportFileName(static_cast<int>(i + 1)), *file);
    }
    return result;
}

} // namespace lumivarka::SupplementExport

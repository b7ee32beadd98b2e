/*
 * Turns a citation key into one inline chip appended to styled text. The key is searched among the
 * references, the hit gives an author-year label, a long family name in it is shortened, and key
 * and suffix go into the character format beside the chip. The make functions wrap the appending
 * one, which takes label and tone from the look functions; a caller with its own index enters at
 * the pointer form and saves the linear search.
 */
#include "richtext/CitationChip.h"

#include "model/AuthorNames.h"
#include "platform/Unicode.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"
#include "theme/SystemFonts.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString firstFamilyName(const Reference& reference)
{
    QString authors = reference.author;
    authors.replace(u';', u" and "_s);
    return AuthorNames::firstFamilyName(authors);
}

// Matched exactly and with case. Words are split at blanks, dashes and slashes only, so a full
// stop stays on its word and "Inc." and "Inc" need separate entries.
const QSet<QString>& stopWords()
{
    static const QSet<QString> words{u"e.V."_s, u"e.V"_s, u"eV"_s, u"GmbH"_s, u"gGmbH"_s, u"mbH"_s, u"AG"_s, u"KG"_s,
        u"Inc."_s, u"Inc"_s, u"Ltd."_s, u"Ltd"_s, u"LLC"_s, u"Co."_s, u"Corp."_s, u"und"_s, u"der"_s, u"die"_s,
        u"das"_s, u"des"_s, u"für"_s, u"von"_s, u"and"_s, u"of"_s, u"the"_s, u"for"_s, u"de"_s, u"la"_s, u"le"_s,
        u"et"_s};
    return words;
}

// A letter with combining marks is several code points, so it is judged by case conversion
// instead. The second comparison keeps out digits and signs, which are the same in both cases.
bool isUpperCaseInitial(QStringView character)
{
    const QList<char32_t> scalars = unicode::scalars(character);
    if (scalars.size() == 1 && QChar::isUpper(scalars.constFirst()))
        return true;
    const QString text = character.toString();
    return text.toUpper() == text && text.toLower() != text;
}

} // namespace

QString citationBaseLabel(const Reference& reference)
{
    QString label = firstFamilyName(reference);
    if (label.isEmpty())
        label = AuthorNames::strippingBraces(reference.author);
    if (reference.year > 0)
        label += u' ' + QString::number(reference.year);
    if (label.isEmpty())
        return u'@' + reference.key;
    return label;
}

QString citationChipLabel(const Reference& reference, const QString& yearSuffix)
{
    QString label = citationBaseLabel(reference);
    if (!yearSuffix.isEmpty() && reference.year > 0 && label.endsWith(QString::number(reference.year)))
        label += yearSuffix;
    return label;
}

QString shortAuthorName(const QString& name)
{
    QStringList words;
    QString current;
    for (const QChar c : name) {
        if (c == u' ' || c == QChar(0x2013) || c == u'-' || c == u'/') {
            // Separators in a row, as in "A - B", add no empty word, so the code below can rely on
            // a first character in each word.
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        words.append(current);

    if (!words.isEmpty()) {
        const QString& first = words.constFirst();
        const qsizetype length = unicode::graphemeCount(first);
        const bool hasLetter = std::any_of(first.begin(), first.end(), [](QChar c) { return c.isLetter(); });
        // "DLR" and "3M" pass, "2024" fails for want of a letter, and "Max" fails because its
        // upper-case form differs.
        if (length >= 2 && length <= 6 && first.toUpper() == first && hasLetter)
            return first;
    }

    QString initials;
    qsizetype count = 0;
    for (const QString& word : std::as_const(words)) {
        if (stopWords().contains(word))
            continue;
        const QStringView initial = unicode::firstGrapheme(word);
        if (isUpperCaseInitial(initial)) {
            if (count < 6)
                initials += initial;
            ++count;
        }
    }
    // "Max Planck Institut für Physik" gives "MPIP", "für" being a stop word. A single initial
    // would say too little, so such a name is cut instead.
    if (count > 1)
        return initials;

    const QList<qsizetype> boundaries = unicode::graphemeBoundaries(name);
    // Cutting at a grapheme boundary keeps a letter and its combining marks together.
    const qsizetype cut = boundaries.size() > 21 ? boundaries[21] : name.size();
    return unicode::trimmingWhitespaceAndNewlines(QStringView(name).left(cut)) + QChar(0x2026);
}

StyledText makeCitationChip(const QString& key, const QList<Reference>& references, const QString& yearSuffix,
    const PaperTheme& theme, std::optional<int> headingLevel)
{
    return makeCitationChip(key, references, yearSuffix, chipStyle(theme, headingLevel));
}

StyledText makeCitationChip(
    const QString& key, const QList<Reference>& references, const QString& yearSuffix, const ChipStyle& style)
{
    StyledText chip;
    appendCitationChip(chip, key, references, yearSuffix, style);
    return chip;
}

CitationChipLook citationChipLook(const QString& key, const QList<Reference>& references, const QString& yearSuffix)
{
    const auto found = std::find_if(
        references.begin(), references.end(), [&](const Reference& reference) { return reference.key == key; });
    // With duplicate keys the first reference wins. The pointer refers into the caller's list and
    // is used only during this call.
    return citationChipLook(key, found == references.end() ? nullptr : &*found, yearSuffix);
}

CitationChipLook citationChipLook(const QString& key, const Reference* reference, const QString& yearSuffix)
{
    if (!reference)
        return CitationChipLook{u'@' + key, InlineChipTone::alert};
    QString label = citationChipLabel(*reference, yearSuffix);
    const QString family = firstFamilyName(*reference);
    // The limit also keeps an empty family name away from replace(). Year and suffix stay in the
    // label, and a cut name has at most 21 characters plus the ellipsis, so it is shorter than the
    // 23 that lead here.
    if (unicode::graphemeCount(family) >= 23)
        label.replace(family, shortAuthorName(family));
    return CitationChipLook{label, InlineChipTone::accent};
}

void appendCitationChip(StyledText& out, const QString& key, const QList<Reference>& references,
    const QString& yearSuffix, const ChipStyle& style)
{
    const CitationChipLook look = citationChipLook(key, references, yearSuffix);
    auto chip = makeInlineChip(look.label, style.labelFont, look.tone, style.baseFont);
    // Copied from the chip format, since the object type must be set along with the two keys
    // below.
    QTextCharFormat format = style.chipFormat;
    setAttribute(format, TextAttribute::paperCitationKey, key);
    setAttribute(format, TextAttribute::paperCitationYearSuffix, yearSuffix);
    out.appendAttachment(std::move(chip), std::move(format), style.paragraph);
}

} // namespace lumivarka

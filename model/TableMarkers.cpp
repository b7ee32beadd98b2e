/*
 * Turns caption text into a one-line HTML comment and back. One table of character references
 * serves both directions: escaping looks a character up in it, unescaping matches the text at the
 * current position against it. Writing escapes the text before the delimiters go round it, and
 * reading takes the delimiters off before it unescapes, so an escaped "-->" inside a caption is
 * not mistaken for the end of the comment.
 */
#include "model/TableMarkers.h"

#include "platform/Unicode.h"

#include <array>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

struct CharacterReference {
    char16_t character;
    QStringView text;
};

// The characters a marker text may not carry as themselves. The ampersand is
// here so that reading knows every reference it replaces; writing uses it
// only in front of a reference that the text holds literally.
constexpr std::array references{
    CharacterReference{u'-', u"&#45;"},
    CharacterReference{u'\n', u"&#10;"},
    CharacterReference{u'\v', u"&#11;"},
    CharacterReference{u'\f', u"&#12;"},
    CharacterReference{u'\r', u"&#13;"},
    CharacterReference{u'\u0085', u"&#133;"},
    CharacterReference{u'\u2028', u"&#8232;"},
    CharacterReference{u'\u2029', u"&#8233;"},
    CharacterReference{u'&', u"&#38;"},
};

// Every reference ends in ";" and none is the beginning of another, so the order of the table does
// not decide which one matches.
const CharacterReference* referenceAt(QStringView text, qsizetype index)
{
    const QStringView rest = text.mid(index);
    for (const CharacterReference& reference : references) {
        if (rest.startsWith(reference.text))
            return &reference;
    }
    return nullptr;
}

const CharacterReference* referenceFor(char16_t character)
{
    for (const CharacterReference& reference : references) {
        if (reference.character == character)
            return &reference;
    }
    return nullptr;
}

// A hyphen that, with what follows, would end the HTML comment.
bool beginsCommentEnd(QStringView text, qsizetype index)
{
    const QStringView rest = text.mid(index);
    return rest.startsWith(u"-->") || rest.startsWith(u"--!>");
}

// Writer and reader share this prefix; with another one, markers already in manuscripts would no
// longer be recognised as captions.
const QString captionPrefix = u"lumivarka-caption:"_s;

} // namespace

QString escapeTableMarkerText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bool needsReference = false;
        // One replaced hyphen is enough to break the sequence: "--->" becomes "-&#45;->", because
        // only its second hyphen begins "-->".
        if (c == u'-')
            needsReference = beginsCommentEnd(text, i);
        else if (c == u'&')
            needsReference = referenceAt(text, i) != nullptr;
        else
            needsReference = unicode::isLineBreak(c);
        // A character without a table entry is written as it is, so the table has to cover every
        // character isLineBreak() accepts.
        const CharacterReference* reference = needsReference ? referenceFor(c) : nullptr;
        if (reference)
            escaped += reference->text;
        else
            escaped += QChar(c);
    }
    return escaped;
}

QString unescapeTableMarkerText(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'&') {
            if (const CharacterReference* reference = referenceAt(text, i)) {
                plain += QChar(reference->character);
                // Stepping over the whole reference keeps a decoded "&" from being read again:
                // "&#38;#45;" gives "&#45;" and not "-".
                i += reference->text.size();
                continue;
            }
        }
        plain += text[i];
        ++i;
    }
    return plain;
}

// The result is a view into `line`, so the text behind it must outlive the result.
std::optional<QStringView> tableMarkerInnerText(QStringView line)
{
    const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(line);
    if (!trimmed.startsWith(u"<!--") || !trimmed.endsWith(u"-->"))
        return std::nullopt;
    // The delimiters may overlap: "<!-->" passes both tests above with 5 characters, which makes
    // this -2.
    const qsizetype innerLength = trimmed.size() - 4 - 3;
    if (innerLength <= 0)
        return QStringView();
    return unicode::trimmedSpacesAndTabs(trimmed.mid(4, innerLength));
}

QString captionMarker(QStringView caption)
{
    return u"<!-- "_s + captionPrefix + u' ' + escapeTableMarkerText(caption) + u" -->"_s;
}

std::optional<QString> captionComment(QStringView line)
{
    const std::optional<QStringView> inner = tableMarkerInnerText(line);
    if (!inner || !inner->startsWith(captionPrefix))
        return std::nullopt;
    return unescapeTableMarkerText(unicode::trimmedSpacesAndTabs(inner->mid(captionPrefix.size())));
}

} // namespace lumivarka

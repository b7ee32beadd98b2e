/*
 * Builds BibTeX source by plain string assembly. bibTeX() picks the references with a writable key
 * and joins what bibTeXEntry() returns for each; that function in turn passes the author, the
 * title and the other field values through bibTeXEscaped(), which relies on the mask from
 * balancedBraces(). The key itself is written unchecked by bibTeXEntry(), so a direct caller has
 * to make sure it is valid.
 */
#include "export/pipeline/BibTeXWriter.h"

#include <QList>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::DocumentExporter {

namespace {

// Positions of the braces that have a partner, as a mask over the value.
QList<bool> balancedBraces(QStringView value)
{
    QList<bool> balanced(value.size(), false);
    // A stack of open positions. In "a}{b}{" the brace at 1 finds the stack empty and stays false,
    // 2 and 4 pair up, and 5 is never taken off, so it stays false too.
    QList<qsizetype> open;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'{') {
            open.append(i);
        } else if (value[i] == u'}' && !open.isEmpty()) {
            balanced[open.takeLast()] = true;
            balanced[i] = true;
        }
    }
    return balanced;
}

// ASCII letters only; a digit or an accented letter turns the whole type into "misc".
bool isEntryTypeCharacter(QChar character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
}

// A field name BibTeX reads as one identifier.
bool isFieldName(QStringView name)
{
    // std::all_of is true for an empty range, so the empty name has to be refused first.
    if (name.isEmpty())
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'-' || c == u'.' || c == u':' || c == u'+';
    });
}

QString entryType(const Reference& reference)
{
    // A type BibTeX cannot read as an identifier would end the entry early.
    const QString& type = reference.entryType;
    if (type.isEmpty() || !std::all_of(type.begin(), type.end(), isEntryTypeCharacter))
        return u"misc"_s;
    return type;
}

bool isWritableKey(const QString& key)
{
    return !key.isEmpty() && !Reference::containsNonKeyCharacter(key);
}

} // namespace

const QSet<QString>& bibTeXVerbatimFields()
{
    static const QSet<QString> fields{u"url"_s, u"doi"_s, u"eprint"_s, u"file"_s, u"urlraw"_s};
    return fields;
}

QString bibTeXEscaped(QStringView value, QStringView field)
{
    const bool verbatim = bibTeXVerbatimFields().contains(field.toString());
    const QList<bool> balanced = balancedBraces(value);
    QString result;
    result.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar character = value[i];
        // The replacements contain only paired braces or none, so the value stays balanced inside
        // the braces bibTeXEntry() puts around it.
        if ((character == u'{' || character == u'}') && !balanced[i]) {
            if (verbatim)
                result += character == u'{' ? u"%7B"_s : u"%7D"_s;
            else
                result += character == u'{' ? u"\\textbraceleft{}"_s : u"\\textbraceright{}"_s;
            continue;
        }
        if (!verbatim && u"&%#_$"_s.contains(character))
            result += u'\\';
        result += character;
    }
    return result;
}

QString bibTeXEntry(const Reference& reference)
{
    QStringList lines{
        u"  author = {"_s + bibTeXEscaped(reference.author, u"author") + u'}',
        u"  title = {"_s + bibTeXEscaped(reference.title, u"title") + u'}',
    };
    const QString year = QString::number(reference.year);
    const QString date = reference.fields.value(u"date"_s);
    // With year 2020 and date "2020-05" the year line is left out. Year 0 is written whatever the
    // date says.
    if (!(date.startsWith(year) && reference.year != 0))
        lines.append(u"  year = {"_s + year + u'}');
    QStringList names;
    for (auto it = reference.fields.cbegin(); it != reference.fields.cend(); ++it) {
        if (isFieldName(it.key()))
            names.append(it.key());
    }
    // Unicode scalar order of the canonically composed names: for ASCII names,
    // byte order, capitals first.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.normalized(QString::NormalizationForm_C).toUcs4()
            < b.normalized(QString::NormalizationForm_C).toUcs4();
    });
    for (const QString& name : names)
        lines.append(u"  "_s + name + u" = {"_s + bibTeXEscaped(reference.fields.value(name), name) + u'}');
    return u'@' + entryType(reference) + u'{' + reference.key + u",\n"_s + lines.join(u",\n"_s) + u"\n}"_s;
}

QString bibTeX(const QList<Reference>& references)
{
    QStringList entries;
    for (const Reference& reference : references) {
        if (isWritableKey(reference.key))
            entries.append(bibTeXEntry(reference));
    }
    return entries.join(u"\n\n"_s);
}

} // namespace lumivarka::DocumentExporter

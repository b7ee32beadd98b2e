#pragma once

// Papers of the sizes that once cost the square of their size: shared by the
// benchmarks that time them and the process test that ends the program while
// it works on them. Generated, never stored.

#include "model/Reference.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace lumivarka::largeinputs {

using namespace Qt::StringLiterals;

// One paragraph of ordinary sentences, about `bytes` long.
inline QString longParagraph(qsizetype bytes)
{
    const QString sentence = u"The river carries its load of gravel down to the plain where the water slows. "_s;
    return sentence.repeated(std::max<qsizetype>(1, bytes / sentence.size())).trimmed() + u'\n';
}

// A paper of `words` words of varied prose: a heading every twelve paragraphs of
// sixty words. Seeded, so every run sees the same text.
inline QString proseWords(int words)
{
    static const char* const vocabulary[] = {"growth", "the", "of", "light", "plants", "measured", "under", "regime",
        "and", "effect", "size", "we", "report", "a", "significant", "difference", "between", "groups", "model",
        "variance", "sample", "analysis", "results", "suggest", "that", "seedlings", "were", "grown", "soil",
        "nitrogen", "treatment", "controls", "across", "seasons", "yield", "drought"};
    std::uint32_t state = 20'251'216;
    const auto next = [&state] { return (state = state * 1'664'525u + 1'013'904'223u) >> 8; };
    QString text;
    text.reserve(qsizetype(words) * 8);
    for (int written = 0, paragraph = 0; written < words; ++paragraph) {
        if (paragraph % 12 == 0)
            text += u"# Section "_s + QString::number(paragraph / 12 + 1) + u"\n\n"_s;
        for (int i = 0; i < 60 && written < words; ++i, ++written) {
            if (i > 0)
                text += i % 15 == 0 ? u". "_s : u" "_s;
            text += QLatin1StringView(vocabulary[next() % std::size(vocabulary)]);
        }
        text += u".\n\n"_s;
    }
    return text;
}

inline QString manyHeadings(int count)
{
    QString text;
    text.reserve(qsizetype(count) * 24);
    for (int i = 1; i <= count; ++i)
        text += u"## Heading "_s + QString::number(i) + u"\n\n"_s;
    return text;
}

// Paragraphs of ten citations each, every one of a reference in
// citedReferences(count).
inline QString manyCitations(int count)
{
    QString text;
    text.reserve(qsizetype(count) * 40);
    for (int i = 0; i < count; ++i) {
        text += u"Shown before [@key"_s + QString::number(i) + u"]. "_s;
        if (i % 10 == 9)
            text += u"\n\n"_s;
    }
    return text;
}

inline QList<Reference> citedReferences(int count)
{
    QList<Reference> references;
    references.reserve(count);
    for (int i = 0; i < count; ++i) {
        Reference reference;
        reference.key = u"key"_s + QString::number(i);
        reference.author = u"Author, A."_s;
        reference.title = u"Title "_s + QString::number(i);
        references.append(reference);
    }
    return references;
}

// A paragraph, a pipe table of numbered cells under a header row, a paragraph.
inline QString largeTable(int rows, int columns)
{
    QString text = u"Before the table.\n\n|"_s;
    for (int c = 0; c < columns; ++c)
        text += u" H"_s + QString::number(c) + u" |"_s;
    text += u"\n|"_s + u"---|"_s.repeated(columns) + u'\n';
    for (int r = 0; r < rows; ++r) {
        text += u'|';
        for (int c = 0; c < columns; ++c)
            text += u" "_s + QString::number(r * columns + c) + u" |"_s;
        text += u'\n';
    }
    return text + u"\nAfter the table.\n"_s;
}

} // namespace lumivarka::largeinputs

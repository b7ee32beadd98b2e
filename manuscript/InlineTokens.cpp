/*
 * Cuts text that holds payloads into text, math and cross-reference pieces. splitUnparsed() first
 * runs the pre-pass on raw text and then uses split().
 */
#include "manuscript/InlineTokens.h"

#include "manuscript/ProtectedSpans.h"

using namespace Qt::StringLiterals;

namespace lumivarka::InlineTokens {

namespace {

// Joins neighbouring text, so two text pieces never stand side by side.
void appendText(QList<Piece>& pieces, QStringView text)
{
    if (text.isEmpty())
        return;
    QString value = text.toString();
    value.replace(u'\n', u' ');
    if (!pieces.isEmpty() && pieces.last().kind == Kind::text)
        pieces.last().value += value;
    else
        pieces.append(Piece{Kind::text, std::move(value)});
}

} // namespace

QList<Piece> split(QStringView text)
{
    QList<Piece> pieces;
    qsizetype copied = 0;
    for (qsizetype open = text.indexOf(QChar(internal::payloadOpen)); open >= 0;
         open = text.indexOf(QChar(internal::payloadOpen), open + 1)) {
        qsizetype i = open + 1;
        QChar prefix;
        if (i < text.size() && (text[i] == u'@' || text[i] == u'#'))
            prefix = text[i++];
        const qsizetype data = i;
        while (i < text.size() && internal::isPayloadBase64Character(text[i]))
            ++i;
        // Without its closing mark this is no payload. The copied position stays put, so the
        // characters go into the next text piece.
        if (i >= text.size() || text[i] != QChar(internal::payloadClose))
            continue;
        appendText(pieces, text.sliced(copied, open - copied));
        const QString value = internal::decodePayload(text.sliced(data, i - data));
        if (prefix.isNull())
            pieces.append(Piece{Kind::math, value});
        else if (prefix == u'#')
            pieces.append(Piece{Kind::crossReference, value});
        else
            appendText(pieces, u"[@"_s + value + u']');
        copied = i + 1;
        open = i;
    }
    appendText(pieces, text.sliced(copied));
    return pieces;
}

QList<Piece> splitUnparsed(QStringView text)
{
    // Unparsed, the pre-pass's marks beside emphasis characters stay
    // character references; they stand for the marks themselves.
    QString protectedText = internal::protectInlineMath(text);
    // Must happen before split(), which looks for the marks themselves.
    protectedText.replace(u"&#xFFF9;"_s, QString(QChar(internal::payloadOpen)));
    protectedText.replace(u"&#xFFFA;"_s, QString(QChar(internal::payloadClose)));
    QList<Piece> pieces = split(protectedText);
    for (Piece& piece : pieces) {
        // Done in text pieces alone, since a "\$" inside a formula belongs to its LaTeX.
        if (piece.kind == Kind::text)
            piece.value.replace(u"\\$"_s, u"$"_s);
    }
    return pieces;
}

} // namespace lumivarka::InlineTokens

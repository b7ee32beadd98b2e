#pragma once

// StyledText — a styled text value: characters with their formats, built by
// appending, and written into a QTextDocument in one go.
//
// The element builders (chips, pictures, element runs) and the Markdown
// reader make and combine StyledText values; the editor inserts them into its
// document. Each run carries:
//   - the character format of its characters (fonts, colours and the run and
//     element keys of TextAttributes.h);
//   - the paragraph attributes it brings (paragraph style and paragraph
//     keys). A paragraph of the document takes those of its first character;
//     a last paragraph without characters (after a final line break) takes
//     those of the line break before it;
//   - for an attachment character (a run of length 1 whose format has an
//     attachment kind's object type), the attachment. Writing the text into a
//     document registers the attachment there and records its id.
// Paragraphs end at "\n", "\r", "\r\n" and U+2029; U+2028 is a line break
// inside a paragraph.
//
// Appending text whose formats equal those of the last run (not an
// attachment) extends that run, so runs are maximal unless split on purpose.
//
// Plain value, cheap to copy (formats and attachments are shared). Main
// thread when it holds attachments.

#include "richtext/TextAttachment.h"

#include <QList>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <algorithm>
#include <functional>
#include <memory>

class QTextDocument;

namespace lumivarka {

struct StyledRun {
    qsizetype length = 0;
    QTextCharFormat format;
    QTextBlockFormat paragraph;
    std::shared_ptr<TextAttachment> attachment;
};

} // namespace lumivarka

// Formats are shared pointers and so is the attachment: a run may be moved in
// memory, which keeps long texts from copying every run as they grow.
Q_DECLARE_TYPEINFO(lumivarka::StyledRun, Q_RELOCATABLE_TYPE);

namespace lumivarka {

class StyledText {
public:
    StyledText() = default;
    StyledText(const QString& text, const QTextCharFormat& format, const QTextBlockFormat& paragraph = {});

    // One attachment character. `format` gets the kind's object type.
    static StyledText attachmentCharacter(
        std::shared_ptr<TextAttachment> attachment, QTextCharFormat format, const QTextBlockFormat& paragraph = {});

    const QString& text() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QList<StyledRun>& runs() const { return m_runs; }

    void append(QStringView text, const QTextCharFormat& format, const QTextBlockFormat& paragraph = {});
    // Appends one attachment character: append(attachmentCharacter(...))
    // without the text in between.
    void appendAttachment(
        std::shared_ptr<TextAttachment> attachment, QTextCharFormat format, const QTextBlockFormat& paragraph = {});
    void append(const StyledText& other);
    void append(StyledText&& other);
    void reserve(qsizetype characters, qsizetype runs);
    // Drops every character from `length` on.
    void truncate(qsizetype length);

    // The run holding the last character; null for an empty text.
    const StyledRun* lastRun() const { return m_runs.isEmpty() ? nullptr : &m_runs.constLast(); }

    // Calls `change` on every run from `firstRun` on, before `endRun` when
    // given (its formats and attachment may change, its length must not).
    template <typename Change>
    void forEachRun(Change&& change, qsizetype firstRun = 0, qsizetype endRun = -1)
    {
        const qsizetype end = endRun < 0 ? m_runs.size() : std::min(endRun, m_runs.size());
        for (qsizetype i = firstRun; i < end; ++i)
            change(m_runs[i]);
    }
    // Replaces the attachment run at character `position` (which must be an
    // attachment character) by the one-character text `replacement`.
    void replaceAttachmentCharacter(qsizetype position, const StyledText& replacement);
    // The same for the run at `runIndex`, which starts at `position`; no search.
    void replaceAttachmentRun(qsizetype runIndex, qsizetype position, const StyledText& replacement);
    // Gives the attachment run at `runIndex` another attachment and format
    // (which gets the kind's object type); it keeps its character and
    // paragraph. What replaceAttachmentRun does with a one-character text made
    // for them, without making that text.
    void replaceAttachment(qsizetype runIndex, std::shared_ptr<TextAttachment> attachment, QTextCharFormat format);

    // Appends the text to an empty document: paragraphs become blocks with
    // their paragraph attributes, attachments are registered in the
    // document's registry. Undo is not recorded.
    void writeInto(QTextDocument& document) const;
    std::unique_ptr<QTextDocument> toDocument() const&;
    // The same for a text that is no longer needed: its formats become the
    // document's without a copy.
    std::unique_ptr<QTextDocument> toDocument() &&;

    // The document's text as runs, one run per fragment (never merged) and
    // one "\n" run per paragraph separator (with the next block's character format and this
    // block's format); attachments are looked up in the document's registry.
    static StyledText fromDocument(const QTextDocument& document);

    // The length of the paragraph separator that starts at `index` of a
    // styled text's characters, 0 for none: "\n" and U+2029 are one
    // character, "\r\n" two, a lone "\r" one. A line separator (U+2028)
    // stays inside its paragraph.
    static qsizetype paragraphSeparatorLength(QStringView text, qsizetype index);

private:
    // writeInto; with `takeFormats`, the runs' formats are moved into the
    // document (the runs must be this text's own, not shared).
    void write(QTextDocument& document, bool takeFormats) const;
    void appendCharacters(QStringView text);
    // Adds `run` to the last run when it may join it (no attachment on
    // either side, equal formats).
    bool extendLastRun(const StyledRun& run);
    void appendRun(const StyledRun& run);

    QString m_text;
    QList<StyledRun> m_runs;
};

} // namespace lumivarka

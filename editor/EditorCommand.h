#pragma once

// EditorCommand — one command that the window's chrome (menus, format bar,
// outline, comments sidebar) sends into the editor through
// EditorController::perform. The chrome never touches the text view; the
// editor's command performer carries each command out on its text.
//
// A command is its kind, in the order the system numbers the cases (cases
// with a payload first), and the payload of that kind. Commands compare equal
// when kind and payload are equal. Plain values.

#include "editor/ListNumbering.h"
#include "model/ComputeLanguage.h"
#include "richtext/InlineStyle.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace lumivarka {

// A half-open range of Markdown scalar offsets (comment anchors).
struct MarkdownRange {
    qint64 lower = 0;
    qint64 upper = 0;

    friend bool operator==(const MarkdownRange&, const MarkdownRange&) = default;
};

// A structural edit of the manuscript's section headings, made by the
// outline. Ordinals count the section headings in text order; the outline's
// own structure editing says what an absent `before` or `after` means.
struct StructureOp {
    struct Rename {
        int ordinal = 0;
        QString title;
        friend bool operator==(const Rename&, const Rename&) = default;
    };
    struct SetLevel {
        int ordinal = 0;
        int level = 1;
        friend bool operator==(const SetLevel&, const SetLevel&) = default;
    };
    struct Move {
        int ordinal = 0;
        std::optional<int> before;
        int level = 1;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Insert {
        std::optional<int> after;
        int level = 1;
        QString title;
        friend bool operator==(const Insert&, const Insert&) = default;
    };

    std::variant<Rename, SetLevel, Move, Insert> value;

    friend bool operator==(const StructureOp&, const StructureOp&) = default;
};

enum class EditorCommandKind {
    restructure = 0,
    appendStructure = 1,
    listNumbering = 2,
    setHeading = 3,
    scrollToHeading = 4,
    insertCitation = 5,
    insertImage = 6,
    insertCodeBlock = 7,
    insertValueReference = 8,
    scrollToCitation = 9,
    scrollToComment = 10,
    bold = 11,
    italic = 12,
    underline = 13,
    inlineCode = 14,
    bulletList = 15,
    numberedList = 16,
    toggleQuote = 17,
    presentImagePicker = 18,
    insertFigure = 19,
    insertTable = 20,
    insertInlineMath = 21,
    presentValueReferencePicker = 22,
    presentCrossReferencePicker = 23,
    addComment = 24,
    focusBody = 25,
};

inline constexpr int editorCommandCaseCount = 26;

class EditorCommand {
public:
    struct AppendStructure {
        QString markdown;
        friend bool operator==(const AppendStructure&, const AppendStructure&) = default;
    };
    struct ScrollToHeading {
        QString text;
        int level = 1;
        friend bool operator==(const ScrollToHeading&, const ScrollToHeading&) = default;
    };
    struct InsertImage {
        QString path;
        QString alt;
        std::optional<QByteArray> data;
        friend bool operator==(const InsertImage&, const InsertImage&) = default;
    };
    struct InsertValueReference {
        QString expression;
        ComputeLanguage language = ComputeLanguage::python;
        friend bool operator==(const InsertValueReference&, const InsertValueReference&) = default;
    };

    // The payloads by kind: restructure StructureOp, appendStructure
    // AppendStructure, listNumbering ListNumbering, setHeading an optional
    // level (none: body text), scrollToHeading ScrollToHeading, insertCitation
    // and scrollToCitation the citation key, insertImage InsertImage,
    // insertCodeBlock a ComputeLanguage, insertValueReference
    // InsertValueReference, scrollToComment a MarkdownRange; no payload for
    // the cases from bold on.
    using Payload = std::variant<std::monostate, StructureOp, AppendStructure, ListNumbering, std::optional<int>,
        ScrollToHeading, QString, InsertImage, ComputeLanguage, InsertValueReference, MarkdownRange>;

    static EditorCommand restructure(StructureOp op) { return {EditorCommandKind::restructure, std::move(op)}; }
    static EditorCommand appendStructure(QString markdown)
    {
        return {EditorCommandKind::appendStructure, AppendStructure{std::move(markdown)}};
    }
    static EditorCommand listNumbering(ListNumbering numbering)
    {
        return {EditorCommandKind::listNumbering, numbering};
    }
    static EditorCommand setHeading(std::optional<int> level) { return {EditorCommandKind::setHeading, level}; }
    static EditorCommand scrollToHeading(QString text, int level)
    {
        return {EditorCommandKind::scrollToHeading, ScrollToHeading{std::move(text), level}};
    }
    static EditorCommand insertCitation(QString key) { return {EditorCommandKind::insertCitation, std::move(key)}; }
    static EditorCommand insertImage(QString path, QString alt, std::optional<QByteArray> data)
    {
        return {EditorCommandKind::insertImage, InsertImage{std::move(path), std::move(alt), std::move(data)}};
    }
    static EditorCommand insertCodeBlock(ComputeLanguage language)
    {
        return {EditorCommandKind::insertCodeBlock, language};
    }
    static EditorCommand insertValueReference(QString expression, ComputeLanguage language)
    {
        return {EditorCommandKind::insertValueReference, InsertValueReference{std::move(expression), language}};
    }
    static EditorCommand scrollToCitation(QString key) { return {EditorCommandKind::scrollToCitation, std::move(key)}; }
    static EditorCommand scrollToComment(MarkdownRange range) { return {EditorCommandKind::scrollToComment, range}; }
    // One of the cases without a payload (bold ... focusBody); any other kind
    // gives nothing.
    static std::optional<EditorCommand> plain(EditorCommandKind kind);
    static EditorCommand bold() { return {EditorCommandKind::bold, {}}; }
    static EditorCommand italic() { return {EditorCommandKind::italic, {}}; }
    static EditorCommand underline() { return {EditorCommandKind::underline, {}}; }
    static EditorCommand inlineCode() { return {EditorCommandKind::inlineCode, {}}; }
    static EditorCommand bulletList() { return {EditorCommandKind::bulletList, {}}; }
    static EditorCommand numberedList() { return {EditorCommandKind::numberedList, {}}; }
    static EditorCommand toggleQuote() { return {EditorCommandKind::toggleQuote, {}}; }
    static EditorCommand presentImagePicker() { return {EditorCommandKind::presentImagePicker, {}}; }
    static EditorCommand insertFigure() { return {EditorCommandKind::insertFigure, {}}; }
    static EditorCommand insertTable() { return {EditorCommandKind::insertTable, {}}; }
    static EditorCommand insertInlineMath() { return {EditorCommandKind::insertInlineMath, {}}; }
    static EditorCommand presentValueReferencePicker() { return {EditorCommandKind::presentValueReferencePicker, {}}; }
    static EditorCommand presentCrossReferencePicker() { return {EditorCommandKind::presentCrossReferencePicker, {}}; }
    static EditorCommand addComment() { return {EditorCommandKind::addComment, {}}; }
    static EditorCommand focusBody() { return {EditorCommandKind::focusBody, {}}; }

    EditorCommandKind kind() const { return m_kind; }
    const Payload& payload() const { return m_payload; }
    // The payload as T, when the command carries one of that type.
    template <typename T>
    const T* payloadAs() const
    {
        return std::get_if<T>(&m_payload);
    }

    friend bool operator==(const EditorCommand&, const EditorCommand&) = default;

private:
    EditorCommand(EditorCommandKind kind, Payload payload)
        : m_kind(kind)
        , m_payload(std::move(payload))
    {
    }

    EditorCommandKind m_kind;
    Payload m_payload;
};

// The inline style a command toggles: bold, italic, underline and inline code
// give their style; every other command gives nothing.
std::optional<InlineStyle> inlineStyle(const EditorCommand& command);

} // namespace lumivarka

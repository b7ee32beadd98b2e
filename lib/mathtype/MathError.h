#pragma once
// Why a formula could not be typeset, and where. Every failure the library
// reports is one of these; nothing is guessed around an error.

#include <QString>

namespace lumivarka::mathtype {

enum class MathErrorKind {
    FontMissing,
    EmptyFormula,
    TooLong,
    TooDeep,
    TooLarge,
    UnexpectedCharacter,
    UnknownCommand,
    MissingArgument,
    MissingClosingBrace,
    UnexpectedClosingBrace,
    DoubleSuperscript,
    DoubleSubscript,
    MissingScript,
    MisplacedLimits,
    MissingRight,
    UnexpectedRight,
    UnexpectedMiddle,
    NotADelimiter,
    UnknownEnvironment,
    MissingEnd,
    MismatchedEnd,
    UnexpectedEnd,
    MisplacedAlignment,
    MisplacedNewline,
    BadColumnSpec,
    TooManyCells,
    UnknownColor,
    BadLength,
    NothingToNegate,
    DuplicateTag,
    MissingGlyph,
    AmbiguousFraction,
    MissingDollar,
};

struct MathError {
    MathErrorKind kind;
    // UTF-16 offset into the LaTeX where the fault was found; -1 when the
    // fault is not in the text (a missing font).
    qsizetype position = -1;
    // What the user reads, without the position.
    QString message;

    // "message (at character N)" for logs and tooltips.
    QString text() const;
    bool operator==(const MathError&) const = default;
};

} // namespace lumivarka::mathtype

#pragma once

// The ways reading or writing YAML can fail, each with a description a person
// can act on ("mapping keys must be unique: \"name\" at line 4, column 1").

#include <cstddef>
#include <string>

namespace lumivarka::yaml {

// A place in the source text; line and column count from 1, `offset` is the
// byte offset from 0.
struct Mark {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;

    friend bool operator==(const Mark&, const Mark&) = default;
};

enum class ErrorKind {
    tooLarge, // the text is longer than the limit of the options
    syntax, // libyaml refused the text (this includes invalid UTF-8)
    anchorOrAlias, // anchors and aliases are refused: they can multiply content
    tooDeep, // collections nested deeper than the limit of the options
    multipleDocuments,
    duplicateKey,
    unknownTag, // an explicit tag this layer does not construct
    tagMismatch, // "!!int abc": a standard tag the scalar does not satisfy
    emitter, // libyaml could not write the tree
};

struct Error {
    ErrorKind kind = ErrorKind::syntax;
    std::string message; // without the place
    Mark mark;
    bool hasMark = false;

    // The message, then " at line L, column C" when the place is known.
    std::string description() const;
};

} // namespace lumivarka::yaml

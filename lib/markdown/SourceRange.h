#pragma once

// Where a node stands in the parsed text.

namespace lumivarka::markdown {

// Lines and columns count from 1; a column counts bytes of the UTF-8 text
// (after cmark-gfm has replaced NUL bytes and, when asked, invalid UTF-8 with
// U+FFFD, which is three bytes long). Line ends are "\n", "\r\n" and "\r".
struct SourcePosition {
    int line = 0;
    int column = 0;

    friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
};

// Both ends are inclusive, as cmark-gfm reports them: `end` is the position of
// the node's last byte. A block that ends with blank lines (a list item, a
// fenced block at the end of its container) may end at column 0 of the line
// after its last one. An HTML block that ends at its closing text (a
// comment's "-->", "</script>", ...) gets an end one line short, which for a
// one-line block lies before its start (0:0); count the lines of its
// literal() instead (a literal's lines always end in "\n"). Positions of
// inlines are cmark-gfm's own and are approximate inside tables and after
// smart punctuation.
struct SourceRange {
    SourcePosition start;
    SourcePosition end;

    // False when the document was parsed without source positions, and for
    // the few nodes cmark-gfm places nowhere (line breaks, for one).
    bool isKnown() const { return start.line > 0; }

    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

} // namespace lumivarka::markdown

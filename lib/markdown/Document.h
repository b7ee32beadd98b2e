#pragma once

// lumivarka::markdown::Document — a Markdown text parsed by cmark-gfm into a
// tree of typed nodes.
//
// The dialect is CommonMark with GitHub's tables, strikethrough ("~~a~~") and
// task-list items ("- [x] a"). Raw HTML is kept as written. NUL bytes become
// U+FFFD, and so does every invalid UTF-8 sequence, so every text the tree
// gives out is valid UTF-8.
//
//   auto parsed = markdown::Document::parse(text);
//   if (!parsed) ... // only an absurdly large input fails
//   for (markdown::Node block : parsed->root().children()) ...
//
// Ownership. A Document owns every allocation cmark-gfm made for it and frees
// them when it goes; nodes (Node.h) are views into it. The tree is freed
// bottom-up without recursion, and no walk of this library recurses, so a
// document of any depth (10,000 nested block quotes, say) is safe.
//
// Threads. Parsing may run on any thread; parses on several threads at once
// take turns for their inline pass, as cmark-gfm keeps one table of the
// characters that open inlines for the whole process. One Document is read
// from one thread at a time (see Node.h).

#include "markdown/Node.h"

#include <cstddef>
#include <expected>
#include <memory>
#include <string_view>

namespace lumivarka::markdown {

struct ParseOptions {
    // Record each node's line and column (Node::sourceRange).
    bool sourcePositions = true;
    // Curly quotes for straight ones, "--" as an en dash, "---" as an em dash,
    // "..." as an ellipsis, in text (never in code or HTML).
    bool smartPunctuation = true;

    friend bool operator==(const ParseOptions&, const ParseOptions&) = default;
};

enum class ParseError {
    // The input is longer than Document::maximumInputSize.
    inputTooLarge,
    // cmark-gfm's extension registry lacks one of the three extensions: a
    // broken installation.
    extensionsUnavailable,
};

class Document {
public:
    // cmark-gfm keeps lengths in 32-bit integers and aborts the process when a
    // buffer would pass 1 GiB; inputs are refused well before that.
    static constexpr std::size_t maximumInputSize = std::size_t{256} << 20;

    static std::expected<Document, ParseError> parse(std::string_view markdown, ParseOptions options = {});

    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // The document node; null only in a moved-from Document.
    Node root() const;
    ParseOptions options() const;

private:
    explicit Document(std::unique_ptr<internal::Tree> tree);

    std::unique_ptr<internal::Tree> m_tree;
};

} // namespace lumivarka::markdown

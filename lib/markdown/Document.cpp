#include "markdown/Document.h"

#include "markdown/ParseCounter.h"
#include "markdown/internal/Cmark.h"

#include <mutex>
#include <optional>

namespace lumivarka::markdown {

namespace internal {

const Extensions* extensions()
{
    static const std::optional<Extensions> found = []() -> std::optional<Extensions> {
        cmark_gfm_core_extensions_ensure_registered();
        Extensions result{
            .table = cmark_find_syntax_extension("table"),
            .strikethrough = cmark_find_syntax_extension("strikethrough"),
            .tasklist = cmark_find_syntax_extension("tasklist"),
        };
        if (result.table == nullptr || result.strikethrough == nullptr || result.tasklist == nullptr)
            return std::nullopt;
        return result;
    }();
    return found ? &*found : nullptr;
}

Tree::~Tree()
{
    // Bottom-up, one leaf at a time, so that no depth of nesting reaches the
    // stack whatever cmark_node_free does with a whole subtree. Freeing a
    // leaf unlinks it from its parent, which may then become a leaf itself.
    cmark_node* node = root;
    while (node != nullptr) {
        if (cmark_node* child = cmark_node_last_child(node)) {
            node = child;
            continue;
        }
        cmark_node* parent = cmark_node_parent(node);
        cmark_node_free(node);
        node = parent;
    }
}

} // namespace internal

namespace {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};

} // namespace

std::expected<Document, ParseError> Document::parse(std::string_view markdown, ParseOptions options)
{
    if (markdown.size() > maximumInputSize)
        return std::unexpected(ParseError::inputTooLarge);
    const internal::Extensions* extensions = internal::extensions();
    if (extensions == nullptr)
        return std::unexpected(ParseError::extensionsUnavailable);
    internal::countParse(markdown.size());

    int flags = CMARK_OPT_VALIDATE_UTF8;
    if (options.smartPunctuation)
        flags |= CMARK_OPT_SMART;
    if (options.sourcePositions)
        flags |= CMARK_OPT_SOURCEPOS;

    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(flags));
    cmark_parser_attach_syntax_extension(parser.get(), extensions->table);
    cmark_parser_attach_syntax_extension(parser.get(), extensions->strikethrough);
    cmark_parser_attach_syntax_extension(parser.get(), extensions->tasklist);
    if (!markdown.empty())
        cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    // The inline pass, one parse at a time: cmark-gfm keeps the characters
    // that open an extension's inlines (the strikethrough's tilde) in one
    // table for the whole process, which each parse fills as its inline pass
    // begins and empties as it ends. A parse ending on one thread emptied it
    // under another still reading its inlines, whose strikethrough then read
    // as plain tildes. The blocks are parsed side by side all the same.
    cmark_node* root = nullptr;
    {
        static std::mutex inlinePass;
        const std::scoped_lock lock(inlinePass);
        root = cmark_parser_finish(parser.get());
    }
    // The parser hands the tree over; freeing the parser leaves it alone.
    auto tree = std::make_unique<internal::Tree>(root, options);
    return Document(std::move(tree));
}

Document::Document(std::unique_ptr<internal::Tree> tree)
    : m_tree(std::move(tree))
{
}

Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;
Document::~Document() = default;

Node Document::root() const
{
    if (!m_tree)
        return {};
    return Node(m_tree->root, m_tree.get());
}

ParseOptions Document::options() const
{
    return m_tree ? m_tree->options : ParseOptions{};
}

} // namespace lumivarka::markdown

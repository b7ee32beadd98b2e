/*
 * Answers questions about one node of a parsed tree by asking cmark-gfm at the moment of the call,
 * so a change to the tree shows in the next answer. Node works on its cmark node and reads the
 * tree only for the parse options. It checks for a null node itself, while the typed views such as
 * List and CodeBlock pass raw() straight to cmark. Text comes back as views into memory that cmark
 * holds, except from plainText(), which walks the subtree and builds a string of its own.
 */
#include "markdown/Node.h"

#include "markdown/Walker.h"
#include "markdown/internal/Cmark.h"

namespace lumivarka::markdown {

namespace {

// A string_view must not be built from a null pointer, so cmark's null becomes an empty view. The
// view borrows cmark's string and must not outlive it.
std::string_view view(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

} // namespace

NodeKind Node::kind() const
{
    // A null node and a type unknown to this library both read as other, so callers who must tell
    // them apart need a null check.
    if (m_node == nullptr)
        return NodeKind::other;
    const cmark_node_type type = cmark_node_get_type(m_node);
    switch (type) {
    case CMARK_NODE_DOCUMENT:
        return NodeKind::document;
    case CMARK_NODE_BLOCK_QUOTE:
        return NodeKind::blockQuote;
    case CMARK_NODE_LIST:
        return NodeKind::list;
    case CMARK_NODE_ITEM:
        return NodeKind::item;
    case CMARK_NODE_CODE_BLOCK:
        return NodeKind::codeBlock;
    case CMARK_NODE_HTML_BLOCK:
        return NodeKind::htmlBlock;
    case CMARK_NODE_PARAGRAPH:
        return NodeKind::paragraph;
    case CMARK_NODE_HEADING:
        return NodeKind::heading;
    case CMARK_NODE_THEMATIC_BREAK:
        return NodeKind::thematicBreak;
    case CMARK_NODE_TEXT:
        return NodeKind::text;
    case CMARK_NODE_SOFTBREAK:
        return NodeKind::softBreak;
    case CMARK_NODE_LINEBREAK:
        return NodeKind::lineBreak;
    case CMARK_NODE_CODE:
        return NodeKind::code;
    case CMARK_NODE_HTML_INLINE:
        return NodeKind::htmlInline;
    case CMARK_NODE_EMPH:
        return NodeKind::emphasis;
    case CMARK_NODE_STRONG:
        return NodeKind::strong;
    case CMARK_NODE_LINK:
        return NodeKind::link;
    case CMARK_NODE_IMAGE:
        return NodeKind::image;
    // The extension types are variables, not constants, so they cannot be case labels and are
    // compared one by one below.
    default:
        break;
    }
    // The extensions' types are numbers handed out at registration, which
    // has happened before any node exists.
    if (type == CMARK_NODE_TABLE)
        return NodeKind::table;
    if (type == CMARK_NODE_TABLE_ROW)
        return NodeKind::tableRow;
    if (type == CMARK_NODE_TABLE_CELL)
        return NodeKind::tableCell;
    if (type == CMARK_NODE_STRIKETHROUGH)
        return NodeKind::strikethrough;
    return NodeKind::other;
}

Node Node::parent() const
{
    return m_node != nullptr ? at(cmark_node_parent(m_node)) : Node();
}

Node Node::firstChild() const
{
    return m_node != nullptr ? at(cmark_node_first_child(m_node)) : Node();
}

Node Node::lastChild() const
{
    return m_node != nullptr ? at(cmark_node_last_child(m_node)) : Node();
}

Node Node::next() const
{
    return m_node != nullptr ? at(cmark_node_next(m_node)) : Node();
}

Node Node::previous() const
{
    return m_node != nullptr ? at(cmark_node_previous(m_node)) : Node();
}

SourceRange Node::sourceRange() const
{
    // The null check has to come first, as m_tree is dereferenced right after it. A parse without
    // positions gives an empty range, not whatever numbers cmark holds.
    if (m_node == nullptr || !m_tree->options.sourcePositions)
        return {};
    return SourceRange{
        .start = {cmark_node_get_start_line(m_node), cmark_node_get_start_column(m_node)},
        .end = {cmark_node_get_end_line(m_node), cmark_node_get_end_column(m_node)},
    };
}

std::string_view Node::literal() const
{
    if (m_node == nullptr)
        return {};
    // cmark_node_get_literal answers for exactly the kinds documented here
    // and gives null for the others.
    return view(cmark_node_get_literal(m_node));
}

// Joins the text below this node in document order, with a newline for each soft or hard break.
// For the inlines of "a *b* `c`" the pieces "a ", "b", " " and "c" give "a b c". Nothing is put
// between blocks, so two paragraphs "a" and "b" give "ab".
std::string Node::plainText() const
{
    std::string text;
    Walker walker(*this);
    while (const std::optional<WalkEvent> event = walker.next()) {
        // Adding on entering alone keeps a node from being counted again when the walk leaves it.
        if (!event->entering)
            continue;
        switch (event->node.kind()) {
        case NodeKind::text:
        case NodeKind::code:
            text += event->node.literal();
            break;
        case NodeKind::softBreak:
        case NodeKind::lineBreak:
            text += '\n';
            break;
        // Code blocks and raw HTML add nothing, unlike inline code above.
        case NodeKind::codeBlock:
        case NodeKind::htmlBlock:
        case NodeKind::htmlInline:
            walker.skipChildren();
            break;
        default:
            break;
        }
    }
    return text;
}

std::string_view Node::xmlName() const
{
    return m_node != nullptr ? view(cmark_node_get_type_string(m_node)) : std::string_view();
}

int Heading::level() const
{
    return cmark_node_get_heading_level(raw());
}

ListType List::listType() const
{
    // Whatever cmark does not call ordered reads as bullet.
    return cmark_node_get_list_type(raw()) == CMARK_ORDERED_LIST ? ListType::ordered : ListType::bullet;
}

ListDelimiter List::delimiter() const
{
    switch (cmark_node_get_list_delim(raw())) {
    case CMARK_PERIOD_DELIM:
        return ListDelimiter::period;
    case CMARK_PAREN_DELIM:
        return ListDelimiter::paren;
    case CMARK_NO_DELIM:
        break;
    }
    return ListDelimiter::none;
}

int List::start() const
{
    return cmark_node_get_list_start(raw());
}

bool List::isTight() const
{
    return cmark_node_get_list_tight(raw()) != 0;
}

bool Item::isTask() const
{
    const internal::Extensions* extensions = internal::extensions();
    // The item is a task when the extension cmark recorded on it is the very one registered,
    // compared by pointer.
    return extensions != nullptr && cmark_node_get_syntax_extension(raw()) == extensions->tasklist;
}

bool Item::isChecked() const
{
    // "- [ ] a" is a task but not checked; "- a" is neither, and cmark is not asked for its state.
    return isTask() && cmark_gfm_extensions_get_tasklist_item_checked(raw());
}

std::string_view CodeBlock::info() const
{
    return view(cmark_node_get_fence_info(raw()));
}

std::string_view CodeBlock::language() const
{
    // The first word of the info string: "  js x" has begin 2 and end 4, which gives "js". With no
    // blank after the word, the rest of the string is taken; an info string of blanks alone gives
    // an empty view.
    const std::string_view text = info();
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const std::size_t end = text.find_first_of(" \t", begin);
    return text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

bool CodeBlock::isFenced() const
{
    int length = 0;
    int offset = 0;
    char character = 0;
    return cmark_node_get_fenced(raw(), &length, &offset, &character) != 0;
}

char CodeBlock::fenceCharacter() const
{
    int length = 0;
    int offset = 0;
    char character = 0;
    // cmark's return value decides, so a block without a fence gives '\0' whatever was written to
    // the outputs. The length and offset below follow the same rule with 0.
    return cmark_node_get_fenced(raw(), &length, &offset, &character) != 0 ? character : '\0';
}

int CodeBlock::fenceLength() const
{
    int length = 0;
    int offset = 0;
    char character = 0;
    return cmark_node_get_fenced(raw(), &length, &offset, &character) != 0 ? length : 0;
}

int CodeBlock::fenceOffset() const
{
    int length = 0;
    int offset = 0;
    char character = 0;
    return cmark_node_get_fenced(raw(), &length, &offset, &character) != 0 ? offset : 0;
}

int Table::columnCount() const
{
    return cmark_gfm_extensions_get_table_columns(raw());
}

std::vector<Table::Alignment> Table::alignments() const
{
    const int columns = columnCount();
    const uint8_t* codes = cmark_gfm_extensions_get_table_alignments(raw());
    // Every column starts as none, and only the codes 'l', 'c' and 'r' change that. Codes 'l', 0,
    // 'r' give left, none, right; without codes the result still has one entry per column.
    std::vector<Alignment> result(static_cast<std::size_t>(columns), Alignment::none);
    if (codes == nullptr)
        return result;
    for (int column = 0; column < columns; ++column) {
        switch (codes[column]) {
        case 'l':
            result[static_cast<std::size_t>(column)] = Alignment::left;
            break;
        case 'c':
            result[static_cast<std::size_t>(column)] = Alignment::center;
            break;
        case 'r':
            result[static_cast<std::size_t>(column)] = Alignment::right;
            break;
        default:
            break;
        }
    }
    return result;
}

bool TableRow::isHeader() const
{
    return cmark_gfm_extensions_get_table_row_is_header(raw()) != 0;
}

std::string_view Link::url() const
{
    return view(cmark_node_get_url(raw()));
}

// A missing title and an empty one both come back as an empty view.
std::string_view Link::title() const
{
    return view(cmark_node_get_title(raw()));
}

std::string_view Image::url() const
{
    return view(cmark_node_get_url(raw()));
}

std::string_view Image::title() const
{
    return view(cmark_node_get_title(raw()));
}

} // namespace lumivarka::markdown

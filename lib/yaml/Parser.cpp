/*
 * Builds a node tree from the events libyaml yields, pulled one at a time. Collections still being
 * read wait on an explicit stack; a scalar, or a collection whose end event has come, goes to
 * place(), which gives it to the collection on top or makes it the root. Positions pass through
 * ByteOffsets, which turns character counts into byte offsets and is cheap only while it is asked
 * in text order. Refused input returns an Error at once, and the guards release libyaml's memory
 * on each way out.
 */
#include "yaml/Parser.h"

#include <yaml.h>

#include <memory>
#include <vector>

namespace lumivarka::yaml {

namespace {

// libyaml counts `index` in characters; the writer needs byte offsets into
// the text, so positions are translated through the UTF-8 lead bytes.
class ByteOffsets {
public:
    explicit ByteOffsets(std::string_view text)
        : m_text(text)
    {
    }

    // Marks arrive in text order, so the walk goes forward; an earlier index
    // (never asked for by parse()) restarts it from the beginning.
    std::size_t byteOffset(std::size_t characterIndex)
    {
        if (characterIndex < m_character) {
            m_character = 0;
            m_byte = skipBom();
        }
        // In "é: 1" the digit is character 3; the walk steps 2, 1 and 1 bytes and gives byte 4. An
        // index past the end stops at the size of the text.
        while (m_character < characterIndex && m_byte < m_text.size()) {
            m_byte += sequenceLength(static_cast<unsigned char>(m_text[m_byte]));
            ++m_character;
        }
        // A sequence cut off at the end of the text could carry the walk past it.
        return std::min(m_byte, m_text.size());
    }

    std::size_t start() { return skipBom(); }

private:
    std::size_t skipBom() const { return m_text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

    static std::size_t sequenceLength(unsigned char lead)
    {
        // The high bits of a lead byte give the length: 0xE2 & 0xF0 is 0xE0, so three bytes.
        if (lead < 0x80)
            return 1;
        if ((lead & 0xE0) == 0xC0)
            return 2;
        if ((lead & 0xF0) == 0xE0)
            return 3;
        if ((lead & 0xF8) == 0xF0)
            return 4;
        // A byte that cannot lead a sequence counts as one, so the walk still advances.
        return 1;
    }

    std::string_view m_text;
    // The two move together: `m_byte` is where character number `m_character` begins. Keeping them
    // between calls makes the marks of a whole text cost one pass.
    std::size_t m_character = 0;
    std::size_t m_byte = 0;
};

struct ParserDeleter {
    void operator()(yaml_parser_t* parser) const
    {
        // Releases the parser's buffers first, then the struct, which libyaml did not allocate.
        yaml_parser_delete(parser);
        delete parser;
    }
};

// Frees the strings an event owns when the scope ends, early returns included, so anything kept
// from an event must be copied out first. A zeroed event holds nothing, so deleting it after a
// failed parse does no harm.
struct EventGuard {
    yaml_event_t event{};
    ~EventGuard() { yaml_event_delete(&event); }
};

struct Frame {
    Node node;
    // The key already read whose value has not come yet; sequences leave it empty.
    std::optional<Node> pendingKey;
};

ScalarStyle scalarStyle(yaml_scalar_style_t style)
{
    switch (style) {
    case YAML_PLAIN_SCALAR_STYLE:
        return ScalarStyle::plain;
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
        return ScalarStyle::singleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
        return ScalarStyle::doubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
        return ScalarStyle::literal;
    case YAML_FOLDED_SCALAR_STYLE:
        return ScalarStyle::folded;
    // Mapped to plain, so that a parsed scalar never carries `any`.
    case YAML_ANY_SCALAR_STYLE:
        break;
    }
    return ScalarStyle::plain;
}

std::string textOf(const yaml_char_t* text)
{
    // A missing tag arrives as null and becomes the empty string, which is how Node marks "no
    // tag".
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

Error errorAt(ErrorKind kind, std::string message, const yaml_mark_t& mark)
{
    return Error{
        .kind = kind,
        .message = std::move(message),
        .mark = Mark{.offset = mark.index, .line = mark.line + 1, .column = mark.column + 1},
        .hasMark = true,
    };
}

Error parserError(const yaml_parser_t& parser)
{
    std::string message = parser.problem ? parser.problem : "the text is not valid YAML";
    if (parser.error == YAML_READER_ERROR) {
        // Reader problems (invalid UTF-8, control characters) name a byte offset.
        return Error{
            .kind = ErrorKind::syntax,
            .message = message + " at byte " + std::to_string(parser.problem_offset),
        };
    }
    // The context says what was being read, the problem what went wrong, so the context goes
    // first.
    if (parser.context)
        message = std::string(parser.context) + ": " + message;
    return errorAt(ErrorKind::syntax, std::move(message), parser.problem_mark);
}

} // namespace

std::expected<std::optional<Node>, Error> parse(std::string_view text, const ParseOptions& options)
{
    if (text.size() > options.maximumBytes) {
        return std::unexpected(Error{
            .kind = ErrorKind::tooLarge,
            .message = "the text is larger than " + std::to_string(options.maximumBytes) + " bytes",
        });
    }

    std::unique_ptr<yaml_parser_t, ParserDeleter> parser(new yaml_parser_t{});
    if (!yaml_parser_initialize(parser.get()))
        return std::unexpected(Error{.kind = ErrorKind::syntax, .message = "libyaml could not start"});
    // libyaml reads from the caller's bytes without copying them, so `text` must stay alive and
    // unchanged until the loop is done.
    yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // Fixing the encoding turns off libyaml's detection, which would otherwise accept UTF-16.
    yaml_parser_set_encoding(parser.get(), YAML_UTF8_ENCODING);

    ByteOffsets offsets(text);
    auto markOf = [&offsets](const yaml_mark_t& mark) {
        return Mark{.offset = offsets.byteOffset(mark.index), .line = mark.line + 1, .column = mark.column + 1};
    };

    std::vector<Frame> stack;
    std::optional<Node> root;
    int documents = 0;

    // Hands a finished node to the collection being read, or makes it the root.
    auto place = [&](Node node) {
        // With an empty stack the node belongs to no collection, so it is the document's root.
        if (stack.empty()) {
            root = std::move(node);
            return;
        }
        // In a mapping, nodes come as key, value, key, value. For a: [x], "a" waits in
        // `pendingKey`, the sequence is pushed and filled, and its end brings it here to be paired
        // with "a".
        Frame& parent = stack.back();
        if (parent.node.isSequence()) {
            parent.node.append(std::move(node));
        } else if (!parent.pendingKey) {
            parent.pendingKey = std::move(node);
        } else {
            parent.node.appendPair(std::move(*parent.pendingKey), std::move(node));
            // Moving out of an optional leaves it engaged; without the reset the next key would be
            // taken for a value.
            parent.pendingKey.reset();
        }
    };

    for (;;) {
        EventGuard guard;
        if (!yaml_parser_parse(parser.get(), &guard.event))
            return std::unexpected(parserError(*parser));
        const yaml_event_t& event = guard.event;
        switch (event.type) {
        case YAML_STREAM_END_EVENT:
            // Still empty when no document was seen.
            return root;
        case YAML_DOCUMENT_START_EVENT:
            // Checked as the second document starts, before its root could replace the first.
            if (++documents > 1)
                return std::unexpected(
                    errorAt(ErrorKind::multipleDocuments, "the text holds more than one document", event.start_mark));
            break;
        case YAML_ALIAS_EVENT:
            return std::unexpected(errorAt(ErrorKind::anchorOrAlias,
                "aliases (*" + textOf(event.data.alias.anchor) + ") are not supported", event.start_mark));
        case YAML_SCALAR_EVENT: {
            if (event.data.scalar.anchor)
                return std::unexpected(errorAt(ErrorKind::anchorOrAlias,
                    "anchors (&" + textOf(event.data.scalar.anchor) + ") are not supported", event.start_mark));
            // The length is passed because a double-quoted scalar may contain a NUL through an
            // escape.
            Node node = Node::scalar(
                std::string(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length),
                scalarStyle(event.data.scalar.style), textOf(event.data.scalar.tag));
            // Start before end: the offset table only walks forward cheaply.
            const Mark start = markOf(event.start_mark);
            node.setMarks(start, markOf(event.end_mark));
            place(std::move(node));
            break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            const bool isSequence = event.type == YAML_SEQUENCE_START_EVENT;
            const yaml_char_t* anchor = isSequence ? event.data.sequence_start.anchor : event.data.mapping_start.anchor;
            if (anchor)
                return std::unexpected(errorAt(
                    ErrorKind::anchorOrAlias, "anchors (&" + textOf(anchor) + ") are not supported", event.start_mark));
            // The stack holds the collections already open, so with a limit of 64 the 64th level
            // is accepted and the 65th refused. Scalars do not count.
            if (stack.size() >= options.maximumDepth)
                return std::unexpected(errorAt(ErrorKind::tooDeep,
                    "collections are nested deeper than " + std::to_string(options.maximumDepth) + " levels",
                    event.start_mark));
            Frame frame;
            if (isSequence) {
                frame.node = Node::sequence(event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                        ? CollectionStyle::flow
                        : CollectionStyle::block);
                frame.node.setTag(textOf(event.data.sequence_start.tag));
            } else {
                frame.node
                    = Node::mapping(event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE ? CollectionStyle::flow
                                                                                              : CollectionStyle::block);
                frame.node.setTag(textOf(event.data.mapping_start.tag));
            }
            // The end is not known yet; the end event sets both marks again.
            frame.node.setMarks(markOf(event.start_mark), {});
            stack.push_back(std::move(frame));
            break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
            Node node = std::move(stack.back().node);
            // Popped before place(), which would otherwise find the node's own frame on top
            // instead of its parent's.
            stack.pop_back();
            node.setMarks(node.start(), markOf(event.end_mark));
            place(std::move(node));
            break;
        }
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_END_EVENT:
        case YAML_NO_EVENT:
            break;
        }
    }
}

} // namespace lumivarka::yaml

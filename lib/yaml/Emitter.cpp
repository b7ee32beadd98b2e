/*
 * Turns a node tree into YAML text by walking it with an explicit stack and sending libyaml one
 * event per step. The order is fixed by libyaml: stream start, document start, one root node,
 * document end, stream end. open() sends a scalar whole, or sends the start of a collection and
 * pushes a frame; the loop then feeds in the children and sends the matching end event. Bytes
 * reach the result string through appendOutput(), and a failed step ends the call with an Error.
 */
#include "yaml/Emitter.h"

#include <yaml.h>

#include <memory>
#include <vector>

namespace lumivarka::yaml {

namespace {

// yaml_emitter_delete() frees what the emitter holds but not the struct itself, which came from
// new, so both calls are needed, in this order.
struct EmitterDeleter {
    void operator()(yaml_emitter_t* emitter) const
    {
        yaml_emitter_delete(emitter);
        delete emitter;
    }
};

// libyaml hands over its output in chunks, so each one is appended; returning 0 here would report
// a write error.
int appendOutput(void* data, unsigned char* buffer, size_t size)
{
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
}

yaml_scalar_style_t libyamlStyle(ScalarStyle style)
{
    switch (style) {
    case ScalarStyle::any:
        return YAML_ANY_SCALAR_STYLE;
    case ScalarStyle::plain:
        return YAML_PLAIN_SCALAR_STYLE;
    case ScalarStyle::singleQuoted:
        return YAML_SINGLE_QUOTED_SCALAR_STYLE;
    case ScalarStyle::doubleQuoted:
        return YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    case ScalarStyle::literal:
        return YAML_LITERAL_SCALAR_STYLE;
    case ScalarStyle::folded:
        return YAML_FOLDED_SCALAR_STYLE;
    }
    return YAML_ANY_SCALAR_STYLE;
}

yaml_char_t* tagOrNull(const Node& node)
{
    // A null tag tells libyaml that none was given. The pointer leads into the node's own string,
    // so it is good only while that node is unchanged; the const_cast merely suits libyaml's
    // parameter type.
    if (node.tag().empty())
        return nullptr;
    return reinterpret_cast<yaml_char_t*>(const_cast<char*>(node.tag().c_str()));
}

// One collection being written: which child comes next.
struct EmitFrame {
    const Node* node;
    std::size_t next = 0; // items, or key and value alternately for mappings
};

} // namespace

std::expected<std::string, Error> emit(const Node& root)
{
    std::unique_ptr<yaml_emitter_t, EmitterDeleter> emitter(new yaml_emitter_t{});
    if (!yaml_emitter_initialize(emitter.get()))
        return std::unexpected(Error{.kind = ErrorKind::emitter, .message = "libyaml could not start"});
    std::string output;
    yaml_emitter_set_output(emitter.get(), appendOutput, &output);
    yaml_emitter_set_unicode(emitter.get(), 1);
    yaml_emitter_set_indent(emitter.get(), 2);
    yaml_emitter_set_width(emitter.get(), 80);
    yaml_emitter_set_break(emitter.get(), YAML_LN_BREAK);

    // A failed event initialization leaves no problem text in the emitter, hence the fallback
    // message.
    auto failure = [&emitter]() {
        return std::unexpected(Error{
            .kind = ErrorKind::emitter,
            .message = emitter->problem ? emitter->problem : "libyaml could not write the tree",
        });
    };
    yaml_event_t event;
    // yaml_emitter_emit() takes over the contents of the event even when it fails, so `event` is
    // reused for the next step without being deleted.
    auto send = [&]() { return yaml_emitter_emit(emitter.get(), &event) != 0; };

    if (!yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING) || !send())
        return failure();
    if (!yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) || !send())
        return failure();

    // Starts a node: a scalar is written whole, a collection is opened and
    // pushed so that its children follow.
    std::vector<EmitFrame> stack;
    auto open = [&](const Node& node) -> bool {
        switch (node.kind()) {
        case NodeKind::scalar: {
            // Without a tag the implicit flags must be true, or libyaml refuses the scalar; with a
            // tag both are false, so that the tag is written out.
            const bool implicit = node.tag().empty();
            return yaml_scalar_event_initialize(&event, nullptr, tagOrNull(node),
                       reinterpret_cast<yaml_char_t*>(const_cast<char*>(node.text().data())),
                       static_cast<int>(node.text().size()), implicit, implicit, libyamlStyle(node.scalarStyle()))
                && send();
        }
        case NodeKind::sequence:
            if (!yaml_sequence_start_event_initialize(&event, nullptr, tagOrNull(node), node.tag().empty(),
                    node.collectionStyle() == CollectionStyle::flow ? YAML_FLOW_SEQUENCE_STYLE
                                                                    : YAML_ANY_SEQUENCE_STYLE)
                || !send())
                return false;
            stack.push_back(EmitFrame{&node});
            return true;
        case NodeKind::mapping:
            if (!yaml_mapping_start_event_initialize(&event, nullptr, tagOrNull(node), node.tag().empty(),
                    node.collectionStyle() == CollectionStyle::flow ? YAML_FLOW_MAPPING_STYLE : YAML_ANY_MAPPING_STYLE)
                || !send())
                return false;
            stack.push_back(EmitFrame{&node});
            return true;
        }
        return false;
    };

    if (!open(root))
        return failure();
    while (!stack.empty()) {
        EmitFrame& frame = stack.back();
        const Node& node = *frame.node;
        const Node* child = nullptr;
        if (node.isSequence() && frame.next < node.items().size()) {
            child = &node.items()[frame.next];
        } else if (node.isMapping() && frame.next < node.pairs().size() * 2) {
            // `next` runs key, value, key, value: 0 and 1 belong to pair 0, and 3 gives pair 1
            // and, being odd, its value.
            const MappingPair& pair = node.pairs()[frame.next / 2];
            child = frame.next % 2 == 0 ? &pair.key : &pair.value;
        }
        if (child) {
            // Advanced before open(), because a push can reallocate the stack and leave `frame`
            // dangling.
            ++frame.next;
            if (!open(*child)) // may push; `frame` is not used after this
                return failure();
            continue;
        }
        const bool isSequence = node.isSequence();
        stack.pop_back();
        const int initialized
            = isSequence ? yaml_sequence_end_event_initialize(&event) : yaml_mapping_end_event_initialize(&event);
        if (!initialized || !send())
            return failure();
    }

    if (!yaml_document_end_event_initialize(&event, 1) || !send())
        return failure();
    if (!yaml_stream_end_event_initialize(&event) || !send())
        return failure();
    if (!yaml_emitter_flush(emitter.get()))
        return failure();
    return output;
}

} // namespace lumivarka::yaml

/*
 * Reads a brand file into an editable BrandDraft and writes a changed draft back while disturbing
 * the file's text as little as it can. yaml() compares the draft with the one loaded earlier, lets
 * a step per changed field group edit a copy of the node tree, and emits that tree. TextPatcher
 * then tries to carry the same changes into the old text, and its result is used only if it parses
 * to the same tree as the emitted one. Last, the text is read back and compared with the draft, so
 * a text that would lose an edit comes back as an error.
 */
#include "brands/BrandDraft.h"

#include "platform/Unicode.h"
#include "yaml/Emitter.h"
#include "yaml/Parser.h"
#include "yaml/Resolve.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

using yaml::Node;

// Equal to maximumColorDepth in BrandDefinition.cpp. If this one were larger, a swatch could
// appear here whose chain the reader gives up on, and the read-back of a colour change could fail.
constexpr int maximumPaletteDepth = 7;

QString utf8Text(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString trimmed(const QString& text)
{
    // The same trimming that BrandDefinition applies to text values, so a trimmed draft field can
    // be compared directly with what was read.
    return unicode::trimmingWhitespaceAndNewlines(text);
}

// A new text node. Texts whose plain form YAML 1.1 would read as a null,
// boolean, number or date are quoted, so they read back as the same string.
Node textNode(const QString& text)
{
    std::string bytes = toUtf8(text);
    const bool plainIsSafe = yaml::readsBackAsPlainString(bytes);
    return Node::scalar(std::move(bytes), plainIsSafe ? yaml::ScalarStyle::any : yaml::ScalarStyle::singleQuoted);
}

// The last pair with this key text; keys that are not scalars never match.
const Node* memberNode(const Node* mapping, std::string_view key)
{
    if (!mapping || !mapping->isMapping())
        return nullptr;
    const auto& pairs = mapping->pairs();
    // Searching from the end makes the later of two equal keys count, as in setAtPath() and
    // keyIndex(); all three must pick the same pair.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (it->key.isScalar() && it->key.text() == key)
            return &it->value;
    }
    return nullptr;
}

// A scalar's text as written, whatever YAML would resolve it to.
std::optional<QString> scalarText(const Node* node)
{
    if (!node || !node->isScalar())
        return std::nullopt;
    return utf8Text(node->text());
}

// ---- The path setter ------------------------------------------------------

// Sets `value` (or removes the key, for none) at `path` below `current`.
// Anything in the way that is not a mapping is replaced by one; a mapping
// left empty goes, so its parent key goes too.
std::optional<Node> setAtPath(
    std::optional<Node> current, std::span<const std::string_view> path, std::optional<Node> value)
{
    // At the end of the path the value itself is the answer, whatever stood there before; none
    // tells the level above to remove its key.
    if (path.empty())
        return value;
    Node mapping = current && current->isMapping() ? std::move(*current) : Node::mapping();
    auto& pairs = mapping.pairs();
    std::optional<std::size_t> index;
    for (std::size_t i = pairs.size(); i-- > 0;) {
        if (pairs[i].key.isScalar() && pairs[i].key.text() == path.front()) {
            index = i;
            break;
        }
    }
    // The child is copied out, rebuilt one level down and put back at its index. The pair so keeps
    // its place among its siblings, which keepsOrder() needs for patching.
    std::optional<Node> existing = index ? std::optional<Node>(pairs[*index].value) : std::nullopt;
    std::optional<Node> result = setAtPath(std::move(existing), path.subspan(1), std::move(value));
    if (index) {
        if (result)
            pairs[*index].value = std::move(*result);
        else
            pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(*index));
    } else if (result) {
        // New keys go last, again because the patcher accepts additions only after the kept keys.
        mapping.appendPair(textNode(utf8Text(std::string(path.front()))), std::move(*result));
    }
    // Clearing logo.medium where `logo` holds nothing else erases `medium`, returns none here and
    // makes the level above erase `logo`. It also means that removing a path that does not exist
    // creates no empty mappings on the way.
    if (pairs.empty())
        return std::nullopt;
    return mapping;
}

// The root is moved out, rebuilt and moved back, so pointers obtained from nodeAt() must not be
// used after this call. A root that ends up empty becomes an empty mapping, never a missing node.
void setPath(Node& root, std::initializer_list<std::string_view> path, std::optional<Node> value)
{
    const std::vector<std::string_view> keys(path);
    std::optional<Node> result = setAtPath(std::move(root), keys, std::move(value));
    root = result ? std::move(*result) : Node::mapping();
}

// Gives a pointer into `root`, valid until the tree is next changed; null as soon as one key is
// missing or its parent is not a mapping.
const Node* nodeAt(const Node& root, std::initializer_list<std::string_view> path)
{
    const Node* node = &root;
    for (std::string_view key : path) {
        node = memberNode(node, key);
        if (!node)
            return nullptr;
    }
    return node;
}

// ---- The steps ------------------------------------------------------------

void nameStep(Node& root, const QString& name)
{
    const QString text = trimmed(name);
    std::optional<Node> value = text.isEmpty() ? std::nullopt : std::optional<Node>(textNode(text));
    const Node* current = nodeAt(root, {"meta", "name"});
    // Where the file gives the name in parts, only `full` is written and siblings such as `short`
    // stay.
    if (current && current->isMapping())
        setPath(root, {"meta", "name", "full"}, std::move(value));
    else
        setPath(root, {"meta", "name"}, std::move(value));
}

// A reference to a swatch is its name, unless the name itself reads as a
// colour ("bad", "1e3", "123456"): readers take a colour text before they
// look for a palette name, so such a name is written as the swatch's colour.
Node referenceTo(const BrandDraft::Swatch& swatch)
{
    if (normalizedBrandHex(swatch.name))
        return Node::scalar(toUtf8(swatch.hex), yaml::ScalarStyle::doubleQuoted);
    return textNode(swatch.name);
}

// Rewrites the palette from the draft, then the primary colour, and then carries renames and
// deletions into the other places that refer to a swatch by name. With blue renamed to navy and
// red removed, secondary: blue becomes navy and danger: red disappears.
void colorStep(Node& root, const BrandDraft& draft)
{
    Node palette = Node::mapping();
    // The hex is quoted because a plain "#" after a space starts a YAML comment and the value
    // would be lost. An entry that used to name another swatch is written as its colour.
    for (const BrandDraft::Swatch& swatch : draft.palette)
        palette.appendPair(textNode(swatch.name), Node::scalar(toUtf8(swatch.hex), yaml::ScalarStyle::doubleQuoted));
    setPath(root, {"color", "palette"}, palette.pairs().empty() ? std::nullopt : std::optional<Node>(palette));

    const std::optional<BrandDraft::Swatch> primary = draft.primarySwatch();
    setPath(root, {"color", "primary"}, primary ? std::optional<Node>(referenceTo(*primary)) : std::nullopt);

    // Keyed by the name in the file, with the new reference as the value. Each reference is looked
    // up once, so two swatches that swap their names are handled without one replacement undoing
    // the other.
    std::map<std::string, Node> renamed;
    QSet<QString> kept;
    for (const BrandDraft::Swatch& swatch : draft.palette) {
        // A swatch without an original name was not read from a palette entry, so there are no old
        // references to carry over.
        if (!swatch.originalName)
            continue;
        kept.insert(*swatch.originalName);
        if (*swatch.originalName != swatch.name)
            renamed.emplace(toUtf8(*swatch.originalName), referenceTo(swatch));
    }
    std::set<std::string> deleted;
    // An original name that no remaining swatch claims was deleted. Renamed swatches still claim
    // theirs, so a name is never both renamed and deleted.
    for (const QString& name : draft.originalNames) {
        if (!kept.contains(name))
            deleted.insert(toUtf8(name));
    }

    // A reference to a colour by name: deleted (none), renamed, or as it was.
    enum class Fate { drop, rename, keep };
    auto fateOf = [&](const Node& node) {
        if (!node.isScalar())
            return Fate::keep;
        if (deleted.contains(node.text()))
            return Fate::drop;
        // Texts that are no old swatch name, such as a hex value, stay as they are.
        return renamed.contains(node.text()) ? Fate::rename : Fate::keep;
    };

    // `primary` is not in this list because it was already set above from the draft's own choice.
    static constexpr std::string_view roles[] = {
        "secondary", "tertiary", "foreground", "background", "success", "info", "warning", "danger", "light", "dark"};
    for (std::string_view role : roles) {
        // Looked up anew for each role, since a setPath() in the round before has rebuilt the
        // tree. Values that are not scalars are left alone.
        const Node* value = nodeAt(root, {"color", role});
        if (!value || !value->isScalar())
            continue;
        switch (fateOf(*value)) {
        case Fate::drop:
            setPath(root, {"color", role}, std::nullopt);
            break;
        case Fate::rename:
            setPath(root, {"color", role}, renamed.at(value->text()));
            break;
        case Fate::keep:
            break;
        }
    }

    if (const Node* categorical = nodeAt(root, {"defaults", "fennik", "categorical"});
        categorical && categorical->isSequence()) {
        // The list is built apart from copies and set at the end, while `categorical` still points
        // into the old tree. Taking over the collection style keeps a bracketed list bracketed.
        Node list = Node::sequence(categorical->collectionStyle());
        for (const Node& item : categorical->items()) {
            if (!item.isScalar()) {
                list.append(item);
                continue;
            }
            switch (fateOf(item)) {
            case Fate::drop:
                break;
            case Fate::rename:
                list.append(renamed.at(item.text()));
                break;
            case Fate::keep:
                list.append(item); // as written: a number stays a number
                break;
            }
        }
        // A list whose entries were all deleted is removed together with its key, and so are
        // parents left empty by that.
        setPath(root, {"defaults", "fennik", "categorical"},
            list.items().empty() ? std::nullopt : std::optional<Node>(std::move(list)));
    }

    // The values are the references here; the keys are copied untouched, and a pair goes when its
    // swatch was deleted.
    if (const Node* colors = nodeAt(root, {"defaults", "fennik", "colors"}); colors && colors->isMapping()) {
        Node mapping = Node::mapping(colors->collectionStyle());
        for (const yaml::MappingPair& pair : colors->pairs()) {
            if (!pair.value.isScalar()) {
                mapping.appendPair(pair.key, pair.value);
                continue;
            }
            switch (fateOf(pair.value)) {
            case Fate::drop:
                break;
            case Fate::rename:
                mapping.appendPair(pair.key, renamed.at(pair.value.text()));
                break;
            case Fate::keep:
                mapping.appendPair(pair.key, pair.value);
                break;
            }
        }
        setPath(root, {"defaults", "fennik", "colors"},
            mapping.pairs().empty() ? std::nullopt : std::optional<Node>(std::move(mapping)));
    }
}

void familyStep(Node& root, std::string_view key, const QString& family)
{
    const QString text = trimmed(family);
    std::optional<Node> value = text.isEmpty() ? std::nullopt : std::optional<Node>(textNode(text));
    const Node* current = nodeAt(root, {"typography", key});
    // An existing mapping changes only in its `family`, so settings beside it survive. A plain
    // base: Lora changed to Inter becomes a mapping with family: Inter.
    if (current && current->isMapping()) {
        setPath(root, {"typography", key, "family"}, std::move(value));
        return;
    }
    if (!value) {
        setPath(root, {"typography", key}, std::nullopt);
        return;
    }
    Node mapping = Node::mapping();
    mapping.appendPair(textNode(u"family"_s), std::move(*value));
    setPath(root, {"typography", key}, std::move(mapping));
}

void logoStep(Node& root, const std::optional<QString>& logo, const std::optional<QString>& darkLogo)
{
    // Only `medium` is written, which is the first size logoPaths() tries, so it takes precedence
    // over large and small. A dark logo alone is written as plain text and will read back as the
    // main logo; readBackDifference() expects exactly that.
    std::optional<Node> value;
    if (logo && darkLogo) {
        Node both = Node::mapping();
        both.appendPair(textNode(u"light"_s), textNode(*logo));
        both.appendPair(textNode(u"dark"_s), textNode(*darkLogo));
        value = std::move(both);
    } else if (logo) {
        value = textNode(*logo);
    } else if (darkLogo) {
        value = textNode(*darkLogo);
    }
    setPath(root, {"logo", "medium"}, std::move(value));
}

QString designName(PDFStyle style)
{
    return rawValue(style);
}

QString designName(HTMLExportTheme theme)
{
    // The counterpart of htmlThemeValue(), which turns "article" back into the standard theme.
    return theme == HTMLExportTheme::standard ? u"article"_s : rawValue(theme);
}

QString designName(DesignScheme scheme)
{
    // These words must be ones that the reader maps back to the same scheme, or the read-back
    // check refuses the write.
    switch (scheme) {
    case DesignScheme::light:
        return u"light"_s;
    case DesignScheme::dark:
        return u"dark"_s;
    case DesignScheme::automatic:
        return u"auto"_s;
    }
    return {};
}

template <typename Design>
void designStep(Node& root, std::string_view key, const std::optional<Design>& design)
{
    // No design removes the key, and with it `varkel` and `defaults` when nothing else is left in
    // them.
    setPath(
        root, {"defaults", "varkel", key}, design ? std::optional<Node>(textNode(designName(*design))) : std::nullopt);
}

// ---- Patching the text ----------------------------------------------------

// Writes a changed tree into the text it was parsed from, keeping the bytes
// of every pair whose key and value are unchanged. Works on block mappings
// whose keys each start a line; anything else is rewritten whole.
class TextPatcher {
public:
    // Holds only a view, so the text must outlive the patcher. The marks of the old tree are used
    // as indexes into it, so that tree must have been parsed from exactly these bytes.
    explicit TextPatcher(std::string_view text)
        : m_text(text)
    {
    }

    // The whole new text, or nothing when the root cannot be patched.
    std::optional<std::string> patch(const Node& oldRoot, const Node& newRoot)
    {
        // An emptied root is left to the whole emission, since there would be no pair to anchor
        // the text to.
        if (!isPatchable(oldRoot) || !newRoot.isMapping() || newRoot.pairs().empty() || !keepsOrder(oldRoot, newRoot))
            return std::nullopt;
        // What stands before the first key's line, such as a heading comment, is copied as it is.
        std::string out(m_text.substr(0, lineStart(firstKey(oldRoot))));
        const std::optional<std::size_t> end = patchMapping(oldRoot, newRoot, m_text.size(), 0, out);
        if (!end)
            return std::nullopt;
        // Likewise for what follows the last pair, such as closing comments; new pairs have been
        // placed before it.
        out.append(m_text.substr(*end));
        return out;
    }

private:
    // A bound on the recursion; a change nested deeper makes patch() give up and the whole
    // emission is used.
    static constexpr int maximumDepth = 16;

    // Requires at least one pair with marks, which isPatchable() establishes before any use.
    static std::size_t firstKey(const Node& mapping) { return mapping.pairs().front().key.start().offset; }

    std::size_t lineStart(std::size_t offset) const
    {
        while (offset > 0 && m_text[offset - 1] != '\n')
            --offset;
        return offset;
    }

    // Just past the line break that ends the line holding `offset`; `offset`
    // itself when it already starts a line.
    std::size_t lineEndAfter(std::size_t offset) const
    {
        // An end mark may already lie at the start of the following line; searching on from there
        // would swallow a line that belongs to the next pair. In "a: 1\nb: 2\n" both offset 4 and
        // offset 5 give 5.
        if (offset == 0 || m_text[offset - 1] == '\n')
            return offset;
        const std::size_t lineBreak = m_text.find('\n', offset);
        return lineBreak == std::string_view::npos ? m_text.size() : lineBreak + 1;
    }

    bool startsLine(std::size_t offset) const
    {
        const std::size_t start = lineStart(offset);
        // Only spaces may precede the key, which rules out mappings that begin behind a "- " or on
        // the line of their parent key.
        return std::all_of(m_text.begin() + static_cast<std::ptrdiff_t>(start),
            m_text.begin() + static_cast<std::ptrdiff_t>(offset), [](char c) { return c == ' '; });
    }

    bool isPatchable(const Node& node) const
    {
        // Nodes without marks have no place in the text, and a flow mapping can hold several pairs
        // on a line, so neither can be cut by lines.
        if (!node.isMapping() || !node.hasMarks() || node.collectionStyle() == yaml::CollectionStyle::flow
            || node.pairs().empty())
            return false;
        // The first key sets the column and all others must share it, because patchMapping() cuts
        // between keys by line and writes new pairs at this indent.
        const std::size_t column = firstKey(node) - lineStart(firstKey(node));
        return std::ranges::all_of(node.pairs(), [&](const yaml::MappingPair& pair) {
            return pair.key.isScalar() && pair.key.hasMarks() && pair.value.hasMarks()
                && startsLine(pair.key.start().offset)
                && pair.key.start().offset - lineStart(pair.key.start().offset) == column;
        });
    }

    // The patch keeps old pairs in place and puts new ones after them, so the
    // changed mapping must list the keys it kept in their old order, first.
    static bool keepsOrder(const Node& before, const Node& after)
    {
        // For old keys a, b, c the new order a, c, d passes: b was removed and d added last. Both
        // a, d, c and c, a fail, the first for an addition before a kept key, the second for a
        // changed order.
        const std::unordered_map<std::string_view, std::size_t> old = keyIndex(before);
        std::size_t lastKept = 0;
        bool keptAny = false;
        bool addedAny = false;
        for (const yaml::MappingPair& pair : after.pairs()) {
            if (!pair.key.isScalar())
                return false;
            const auto found = old.find(pair.key.text());
            if (found == old.end()) {
                addedAny = true;
                continue;
            }
            if (addedAny || (keptAny && found->second <= lastKept))
                return false;
            lastKept = found->second;
            keptAny = true;
        }
        return true;
    }

    // Key text to the index of the last pair with it; keys that are not
    // scalars are left out.
    static std::unordered_map<std::string_view, std::size_t> keyIndex(const Node& mapping)
    {
        // The keys are views into the nodes of `mapping`, so the index must not outlive it or see
        // it changed.
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t i = 0; i < mapping.pairs().size(); ++i) {
            const Node& key = mapping.pairs()[i].key;
            if (key.isScalar())
                index[key.text()] = i;
        }
        return index;
    }

    // Where the last character of a node lies: block collections end where
    // their last child ends, not at the next token as libyaml marks them.
    static std::size_t contentEnd(const Node* node)
    {
        // A flow collection stops the descent because its closing bracket is its real end. Scalars
        // and empty collections have no child to go to and use their own mark.
        while (node->collectionStyle() != yaml::CollectionStyle::flow) {
            if (node->isMapping() && !node->pairs().empty())
                node = &node->pairs().back().value;
            else if (node->isSequence() && !node->items().empty())
                node = &node->items().back();
            else
                break;
        }
        return node->end().offset;
    }

    // Appends the new text for the pairs of `before` and gives the offset just
    // past the last pair's own lines (never beyond `limit`).
    std::optional<std::size_t> patchMapping(
        const Node& before, const Node& after, std::size_t limit, int depth, std::string& out)
    {
        if (depth > maximumDepth)
            return std::nullopt;
        // The text of each old pair is split in two: its body, from the key's line to the end of
        // its value, and a tail of comments and blank lines up to the next key. In "a: 1\n# x\nb:
        // 2\n" the body of a is 0 to 5 and its tail 5 to 9, so setting a to 3 replaces the first
        // line and keeps "# x".
        const std::size_t indent = firstKey(before) - lineStart(firstKey(before));
        const auto& pairs = before.pairs();
        std::size_t end = 0;
        std::set<std::string> seen;
        const std::unordered_map<std::string_view, std::size_t> changedIndex = keyIndex(after);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const yaml::MappingPair& pair = pairs[i];
            const std::size_t bodyStart = lineStart(pair.key.start().offset);
            const std::size_t next = i + 1 < pairs.size() ? lineStart(pairs[i + 1].key.start().offset) : limit;
            const std::size_t keyLineEnd = lineEndAfter(pair.key.end().offset);
            // The body covers at least the key's own line, which matters for an empty value, and
            // never reaches into the next pair. The inner maximum guards against a value whose end
            // mark lies before the key's line.
            const std::size_t bodyEnd
                = std::min(next, std::max(keyLineEnd, lineEndAfter(std::max(contentEnd(&pair.value), bodyStart))));
            // The last pair claims no tail. What follows it is copied by the caller, so pairs
            // added below land directly after the last value and ahead of trailing comments.
            const std::size_t tailEnd = i + 1 < pairs.size() ? next : bodyEnd;
            end = tailEnd;
            seen.insert(pair.key.text());

            const auto found = changedIndex.find(pair.key.text());
            const yaml::MappingPair* changed = found != changedIndex.end() ? &after.pairs()[found->second] : nullptr;
            const std::string_view tail = m_text.substr(bodyEnd, tailEnd - bodyEnd);
            // A removed pair loses its body only; the comments between it and the next key stay.
            if (!changed) {
                out.append(tail);
                continue;
            }
            // Unchanged pairs are copied byte for byte, with their quoting, spacing and comments.
            if (changed->key == pair.key && changed->value == pair.value) {
                out.append(m_text.substr(bodyStart, tailEnd - bodyStart));
                continue;
            }
            const Node& oldValue = pair.value;
            // Going inside is possible only if the old value is itself a block mapping that starts
            // on a later line and is indented deeper than this key. Then just the changed inner
            // pairs are touched.
            if (changed->key == pair.key && changed->value.isMapping() && !changed->value.pairs().empty()
                && isPatchable(oldValue) && keepsOrder(oldValue, changed->value) && firstKey(oldValue) >= keyLineEnd
                && firstKey(oldValue) - lineStart(firstKey(oldValue)) > indent) {
                // Copies the key's line and any comment lines down to the first inner key; the
                // inner call starts writing from there.
                out.append(m_text.substr(bodyStart, lineStart(firstKey(oldValue)) - bodyStart));
                const std::optional<std::size_t> innerEnd
                    = patchMapping(oldValue, changed->value, bodyEnd, depth + 1, out);
                if (!innerEnd)
                    return std::nullopt;
                // The inner call stops at the end of its last pair, so the rest of this body and
                // the tail are still to be copied.
                out.append(m_text.substr(*innerEnd, tailEnd - *innerEnd));
                continue;
            }
            // Any other change, such as a new scalar or an altered list, writes the pair afresh; a
            // comment on its old line is not carried over.
            if (!appendPair(*changed, indent, out))
                return std::nullopt;
            out.append(tail);
        }
        // Pairs whose key did not occur in the old mapping follow at the same indent. keepsOrder()
        // has made sure that they also come last in the tree.
        for (const yaml::MappingPair& pair : after.pairs()) {
            if (pair.key.isScalar() && seen.contains(pair.key.text()))
                continue;
            if (!appendPair(pair, indent, out))
                return std::nullopt;
        }
        return end;
    }

    // One pair written fresh at `indent` spaces.
    static bool appendPair(const yaml::MappingPair& pair, std::size_t indent, std::string& out)
    {
        // Block style puts the key at the start of its own line without braces, as the surrounding
        // mapping requires.
        Node single = Node::mapping(yaml::CollectionStyle::block);
        single.appendPair(pair.key, pair.value);
        const std::expected<std::string, yaml::Error> text = yaml::emit(single);
        // A document end marker would cut the rest of the file off.
        if (!text || text->find("\n...") != std::string::npos || text->starts_with("..."))
            return false;
        // The old text may end without a line break, and the new key would otherwise run into the
        // last value.
        if (!out.empty() && out.back() != '\n')
            out.push_back('\n');
        std::size_t start = 0;
        // Shifts the emitted lines to the indent: "k:\n  a: 1\n" at indent 2 becomes "  k:\n    a:
        // 1\n". Empty lines get no spaces.
        while (start < text->size()) {
            std::size_t lineBreak = text->find('\n', start);
            if (lineBreak == std::string::npos)
                lineBreak = text->size() - 1;
            if (lineBreak > start)
                out.append(indent, ' ');
            out.append(*text, start, lineBreak - start + 1);
            start = lineBreak + 1;
        }
        if (out.back() != '\n')
            out.push_back('\n');
        return true;
    }

    std::string_view m_text;
};

// ---- Reading back ---------------------------------------------------------

std::optional<qsizetype> primaryIndex(const BrandDraft& draft)
{
    // Gives a position and not an id, because each reading creates new ids and two drafts can only
    // be compared by place. An id that matches no swatch counts as no primary.
    if (!draft.primaryID)
        return std::nullopt;
    for (qsizetype i = 0; i < draft.palette.size(); ++i) {
        if (draft.palette[i].id == *draft.primaryID)
            return i;
    }
    return std::nullopt;
}

// Which field groups differ from the loaded draft. The same flags choose the steps to run and the
// fields to judge afterwards.
struct Steps {
    bool name = false;
    bool colors = false;
    bool body = false;
    bool headings = false;
    bool logos = false;
    bool pdf = false;
    bool html = false;
    bool scheme = false;
};

// The field in which `text` would not give `draft` again, or nothing. Only
// fields the write changed are judged: the rest are the file's bytes as they
// were, whatever they read as.
std::optional<QString> readBackDifference(const QString& text, const BrandDraft& draft, const Steps& steps)
{
    // The text is read both as a draft and as a definition, since the draft takes some texts as
    // written where the definition follows YAML's types.
    const std::expected<BrandDraft, BrandParseError> back = BrandDraft::fromYaml(text);
    if (!back)
        return u"the file does not read: "_s + back.error().errorDescription();
    const std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(text);
    if (!definition)
        return u"the file does not read"_s;

    if (steps.name && back->name != trimmed(draft.name))
        return u"the name"_s;
    if (steps.colors) {
        for (qsizetype i = 0; i < draft.palette.size(); ++i) {
            if (i >= back->palette.size())
                return u"the colour “%1”"_s.arg(draft.palette[i].name);
            const BrandDraft::Swatch& written = back->palette[i];
            // The draft may hold a short or lower-case hex, so "#abc" has to be normalized before
            // it is compared with the "#AABBCC" read back. A hex that is no colour normalizes to
            // none and is reported as a difference.
            if (written.name != draft.palette[i].name || written.hex != normalizedBrandHex(draft.palette[i].hex))
                return u"the colour “%1”"_s.arg(draft.palette[i].name);
            // The reader proper must see the entry too, not just the draft's
            // text-as-written view of the file.
            const bool read = std::ranges::any_of(
                definition->colors, [&written](const auto& color) { return color.hex == written.hex; });
            // Compared by colour and not by name, because brandColors() keeps one name per colour
            // and may have kept another.
            if (!read)
                return u"the colour “%1”"_s.arg(draft.palette[i].name);
        }
        // The loop runs over the draft's swatches only, so surplus entries in the written text
        // show up here.
        if (back->palette.size() != draft.palette.size())
            return u"the colours"_s;
        if (primaryIndex(*back) != primaryIndex(draft))
            return u"the accent colour"_s;
        if (const std::optional<BrandDraft::Swatch> primary = back->primarySwatch();
            primary && definition->accentHex != primary->hex)
            return u"the accent colour"_s;
    }
    if (steps.body && back->bodyFamily != trimmed(draft.bodyFamily))
        return u"the body font"_s;
    if (steps.headings) {
        const QString family = trimmed(draft.headingFamily);
        // Both readings must agree: an unquoted 2024 would come back in the draft as text but be
        // missing from the definition, where it is a number.
        if (back->headingFamily != family || definition->headingFamily.value_or(QString()) != family)
            return u"the heading font"_s;
    }
    // A lone dark logo serves as the logo. Without any logo the sizes the
    // draft does not edit (small, large) may still give one, as they did.
    if (steps.logos && (draft.logo || draft.darkLogo)) {
        const std::optional<QString> light = draft.logo ? draft.logo : draft.darkLogo;
        const std::optional<QString> dark = draft.logo ? draft.darkLogo : std::nullopt;
        if (back->logo != light || back->darkLogo != dark)
            return u"the logos"_s;
    }
    if (steps.pdf && back->pdfStyle != draft.pdfStyle)
        return u"the PDF design"_s;
    if (steps.html && back->htmlTheme != draft.htmlTheme)
        return u"the HTML design"_s;
    if (steps.scheme && back->scheme != draft.scheme)
        return u"the colour scheme"_s;
    return std::nullopt;
}

} // namespace

QString BrandWriteError::errorDescription() const
{
    switch (kind) {
    case Kind::invalidYAML:
        return u"The brand file isn’t valid YAML: "_s + detail;
    case Kind::notWritable:
        return u"The brand file couldn’t be written: "_s + detail;
    case Kind::readBackDiffers:
        return u"The written brand file wouldn’t read back the same — "_s + detail + u" would change."_s;
    }
    return {};
}

std::expected<BrandDraft, BrandParseError> BrandDraft::fromYaml(QStringView yaml)
{
    // Running the strict reader first gives the draft the same four grounds for refusal; the
    // second parse is for texts and names as the file writes them.
    std::expected<BrandDefinition, BrandParseError> definition = BrandDefinition::fromYaml(yaml);
    if (!definition)
        return std::unexpected(definition.error());
    const std::string bytes = toUtf8(yaml.toString());
    const auto parsed = yaml::parse(bytes);
    const Node* root = parsed && *parsed ? &**parsed : nullptr;

    BrandDraft draft;
    draft.name = definition->name.value_or(QString());

    const Node* palette = memberNode(memberNode(root, "color"), "palette");
    if (palette && palette->isMapping()) {
        // Holds every palette text for following names; for a repeated key the later text is the
        // one kept.
        std::map<std::string, std::string> table;
        for (const yaml::MappingPair& pair : palette->pairs()) {
            if (pair.key.isScalar() && pair.value.isScalar())
                table[pair.key.text()] = pair.value.text();
        }
        for (const yaml::MappingPair& pair : palette->pairs()) {
            if (!pair.key.isScalar() || !pair.value.isScalar())
                continue;
            std::optional<QString> hex;
            std::string value = pair.value.text();
            // Follows names as resolveBrandColor() does, but on texts as written. With accent:
            // blue and blue: "#03f" the first round finds no colour in "blue" and moves on, and
            // the second gives "#0033FF". The bound also ends cycles.
            for (int depth = 0; depth <= maximumPaletteDepth; ++depth) {
                if ((hex = normalizedBrandHex(utf8Text(value))))
                    break;
                const auto next = table.find(value);
                if (next == table.end())
                    break;
                value = next->second;
            }
            // An entry that leads to no colour becomes no swatch and is not among the original
            // names either, so colorStep() does not treat references to it as deleted.
            if (!hex)
                continue;
            const QString name = utf8Text(pair.key.text());
            // The name is stored twice: one copy for editing, the other as the original by which
            // colorStep() recognises a rename.
            draft.palette.append(Swatch{QUuid::createUuid(), name, *hex, name});
        }
    }
    // Must run before a swatch is prepended below: that one has no original name to dereference
    // and does not stand in the file's palette.
    for (const Swatch& swatch : draft.palette)
        draft.originalNames.append(*swatch.originalName);

    // The primary swatch is sought by the name the file uses, then by equal colour. A primary
    // "#FF0000" beside a palette entry red: "#FF0000" therefore selects red.
    const std::optional<QString> primaryName = scalarText(memberNode(memberNode(root, "color"), "primary"));
    auto named = std::ranges::find_if(
        draft.palette, [&primaryName](const Swatch& swatch) { return primaryName && swatch.name == *primaryName; });
    if (named != draft.palette.end()) {
        draft.primaryID = named->id;
    } else if (definition->accentHex) {
        auto same = std::ranges::find_if(
            draft.palette, [&definition](const Swatch& swatch) { return swatch.hex == *definition->accentHex; });
        if (same != draft.palette.end()) {
            draft.primaryID = same->id;
        } else {
            // A primary colour outside the palette gets a swatch of its own in front, so that it
            // can be shown and chosen. It enters the file's palette only when a colour change is
            // written.
            const Swatch primary{QUuid::createUuid(), u"primary"_s, *definition->accentHex, std::nullopt};
            draft.palette.prepend(primary);
            draft.primaryID = primary.id;
        }
    }

    draft.bodyFamily = definition->baseFamily.value_or(QString());
    const Node* headings = memberNode(memberNode(root, "typography"), "headings");
    // Read as written, not through the definition, so a heading family that YAML takes for a
    // number still appears in the draft.
    if (headings && headings->isMapping())
        headings = memberNode(headings, "family");
    draft.headingFamily = trimmed(scalarText(headings).value_or(QString()));
    draft.logo = definition->logoPath;
    draft.darkLogo = definition->darkLogoPath;
    draft.pdfStyle = definition->pdfStyle;
    draft.htmlTheme = definition->htmlTheme;
    draft.scheme = definition->scheme;
    return draft;
}

std::optional<BrandDraft::Swatch> BrandDraft::primarySwatch() const
{
    // Returns a copy, so changing it does not change the palette.
    const std::optional<qsizetype> index = primaryIndex(*this);
    return index ? std::optional<Swatch>(palette[*index]) : std::nullopt;
}

QString BrandDraft::uniqueSwatchName(const QString& base) const
{
    auto taken = [this](const QString& wanted) {
        return std::ranges::any_of(palette, [&wanted](const Swatch& swatch) { return swatch.name == wanted; });
    };
    if (!taken(base))
        return base;
    // With "blue" and "blue-2" taken, "blue" gives "blue-3". The loop ends because the palette is
    // finite; names differing only in case count as different.
    for (int n = 2;; ++n) {
        const QString candidate = base + u'-' + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

std::expected<QString, BrandWriteError> BrandDraft::yaml(QStringView current, const BrandDraft& loaded) const
{
    // Kept in a local variable because the patcher views these bytes and the marks of the parsed
    // tree refer to them.
    const std::string text = toUtf8(current.toString());
    const auto parsed = yaml::parse(text);
    if (!parsed)
        return std::unexpected(BrandWriteError{
            .kind = BrandWriteError::Kind::invalidYAML, .detail = utf8Text(parsed.error().description())});
    const std::optional<Node>& original = *parsed;
    // The steps work on a copy; the original must stay as parsed, since the patcher compares the
    // two trees. A text without a document starts from an empty mapping.
    Node root = original ? *original : Node::mapping();

    // Compared with the draft loaded earlier and not with `current`, so a group the user left
    // alone is not written, even if the file has changed there in the meantime.
    const Steps steps{
        .name = name != loaded.name,
        .colors = palette != loaded.palette || primaryID != loaded.primaryID,
        .body = bodyFamily != loaded.bodyFamily,
        .headings = headingFamily != loaded.headingFamily,
        .logos = logo != loaded.logo || darkLogo != loaded.darkLogo,
        .pdf = pdfStyle != loaded.pdfStyle,
        .html = htmlTheme != loaded.htmlTheme,
        .scheme = scheme != loaded.scheme,
    };
    if (steps.name)
        nameStep(root, name);
    if (steps.colors)
        colorStep(root, *this);
    if (steps.body)
        familyStep(root, "base", bodyFamily);
    if (steps.headings)
        familyStep(root, "headings", headingFamily);
    if (steps.logos)
        logoStep(root, logo, darkLogo);
    if (steps.pdf)
        designStep(root, "pdf", pdfStyle);
    if (steps.html)
        designStep(root, "html", htmlTheme);
    if (steps.scheme)
        designStep(root, "scheme", scheme);

    // Needed even when patching succeeds: the emitted text is the measure for the patched one and
    // the result when there is none.
    const std::expected<std::string, yaml::Error> emitted = yaml::emit(root);
    if (!emitted)
        return std::unexpected(BrandWriteError{
            .kind = BrandWriteError::Kind::notWritable, .detail = utf8Text(emitted.error().description())});

    // The patched text must hold the same tree as the text emitted whole;
    // where it does not (a layout the patcher misjudged), the whole text wins.
    std::string result = *emitted;
    if (original) {
        if (std::optional<std::string> patched = TextPatcher(text).patch(*original, root)) {
            const auto fromPatch = yaml::parse(*patched);
            const auto fromWhole = yaml::parse(*emitted);
            // Both texts are parsed again, so the comparison is between what a reader would get
            // from each.
            if (fromPatch && fromWhole && *fromPatch == *fromWhole)
                result = std::move(*patched);
        }
    }

    const QString written = utf8Text(result);
    // On a difference only the error is returned and no text, so the caller has nothing to store
    // that would drop an edit.
    if (const std::optional<QString> field = readBackDifference(written, *this, steps))
        return std::unexpected(BrandWriteError{.kind = BrandWriteError::Kind::readBackDiffers, .detail = *field});
    return written;
}

} // namespace lumivarka

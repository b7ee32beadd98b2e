#pragma once

// Reading one YAML document into a node tree (Node.h).
//
// The text must be UTF-8 (a BOM is skipped); invalid UTF-8 is a syntax error.
// Refused with an Error rather than parsed:
// - texts over `maximumBytes` (checked before libyaml sees a byte);
// - anchors ("&name") and aliases ("*name"): an alias repeats a subtree, so a
//   small text could expand into a huge one, and every reader of brand-like
//   files is simpler without them;
// - collections nested deeper than `maximumDepth` (the walk itself does not
//   recurse, but copying and destroying a tree does);
// - a second document in the same text.
// A text that holds no document (empty, only comments, only "---"-less white
// space) parses to no node.
//
// Thread-safe: each call has its own libyaml parser.

#include "yaml/Error.h"
#include "yaml/Node.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

namespace lumivarka::yaml {

struct ParseOptions {
    std::size_t maximumBytes = std::size_t{1} << 20; // 1,048,576
    std::size_t maximumDepth = 64;
};

std::expected<std::optional<Node>, Error> parse(std::string_view text, const ParseOptions& options = {});

} // namespace lumivarka::yaml

#pragma once

// The cmark-gfm side of the library: the parsed tree's owner and the
// registered extensions. Internal: public headers never include cmark-gfm.

#include "markdown/Document.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

// Node types of the extensions. libcmark-gfm-extensions exports them but
// ships no header that declares them; they get their values when the
// extensions are registered (see extensions()).
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace lumivarka::markdown::internal {

struct Extensions {
    cmark_syntax_extension* table = nullptr;
    cmark_syntax_extension* strikethrough = nullptr;
    cmark_syntax_extension* tasklist = nullptr;
};

// Registers cmark-gfm's core extensions once per process (its registry is a
// global without a lock) and finds the three this library attaches. Nothing
// when one is missing.
const Extensions* extensions();

struct Tree {
    cmark_node* root = nullptr;
    ParseOptions options;

    Tree(cmark_node* parsedRoot, ParseOptions parseOptions)
        : root(parsedRoot)
        , options(parseOptions)
    {
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree();
};

} // namespace lumivarka::markdown::internal

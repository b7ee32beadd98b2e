#pragma once

// Writing a node tree (Node.h) as YAML text through libyaml's emitter: one
// document without "---" or "...", Unicode characters written as they are,
// LF line breaks, indentation 2, line width 80, mapping pairs in tree order.
//
// Scalars keep their style where libyaml can write it (a plain scalar that
// cannot be plain, such as one starting with "#", is quoted instead) and their
// explicit tag. A scalar of style `any` is written as libyaml sees fit; note
// that libyaml knows nothing of YAML 1.1 booleans and numbers, so a caller
// that needs a text to read back as a string must choose a quoted style for
// it (Resolve.h: readsBackAsPlainString()). Comments are not part of a tree
// and are not written.

#include "yaml/Error.h"
#include "yaml/Node.h"

#include <expected>
#include <string>

namespace lumivarka::yaml {

std::expected<std::string, Error> emit(const Node& root);

} // namespace lumivarka::yaml

#pragma once

// The New command's paper: an empty manuscript with the defaults of
// newPaperDefaults(). The People library and the brand library's index are
// read from the standard preferences afresh for every paper, not taken from
// the app-wide stores, so a change still waiting for a store's delayed save is
// not seen yet; the default brand's files come from its library folder.

#include "document/PaperDocument.h"

#include <memory>

namespace lumivarka {

// Main thread. Never fails: an unreadable library counts as an empty one
// (its stored text is kept aside, see AuthorLibrary).
std::unique_ptr<PaperDocument> newPaperFactory();

} // namespace lumivarka

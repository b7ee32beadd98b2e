#pragma once

// What a new paper starts with besides its empty text: its settings and the
// files that go into its package. The settings are the data model's defaults
// with the People library's "me" as the only author (a fresh copy with ids
// of its own) and the library logo as the title page's "Logo" field, whose
// image goes into the paper's media. Everything is copied; afterwards the
// paper does not depend on the library.
//
// Design brands are not applied yet: the brand library and brand definitions
// are not part of this program so far, so every new paper starts without a
// brand and `brandFiles` stays empty.

#include "app/AuthorLibrary.h"
#include "document/PackageNode.h"
#include "model/PaperSettings.h"

namespace lumivarka {

struct NewPaperDefaults {
    PaperSettings settings;
    // File name in the media folder to bytes.
    FileMap media;
    // The paper's flat copy of its brand folder.
    FileMap brandFiles;
};

// Stateless; fresh ids on every call, so two papers never share one.
NewPaperDefaults newPaperDefaults(const AuthorLibrary& library);

} // namespace lumivarka

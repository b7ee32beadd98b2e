#pragma once

// What a new paper starts with besides its empty text: its settings and the
// files that go into its package. The settings are the data model's defaults
// with the People library's "me" as the only author (a fresh copy with ids
// of its own) and the library logo as the title page's "Logo" field, whose
// image goes into the paper's media. Everything is copied; afterwards the
// paper does not depend on the library.
//
// The brand library's default brand, when there is one, is applied on top:
// its accent, typeface, logos and designs, its files copied into the paper
// under their flat keys, and the settings naming the brand and its digest. A
// default brand whose folder cannot be read or whose `_brand.yml` does not
// read is logged and skipped; the paper is still made, without a brand.

#include "brands/BrandLibrary.h"
#include "document/PackageNode.h"
#include "model/PaperSettings.h"
#include "people/AuthorLibrary.h"

namespace lumivarka {

struct NewPaperDefaults {
    PaperSettings settings;
    // File name in the media folder to bytes.
    FileMap media;
    // The paper's flat copy of its brand folder.
    FileMap brandFiles;
};

// Stateless; fresh ids on every call, so two papers never share one.
// `brandsRoot` is the folder that holds the library's brand folders.
NewPaperDefaults newPaperDefaults(
    const AuthorLibrary& library, const BrandLibrary& brandLibrary = {}, const QString& brandsRoot = {});

} // namespace lumivarka

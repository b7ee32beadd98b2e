#pragma once

// How a paper presents its numbered elements; each citation style brings its own.

#include "model/CaptionStyle.h"

#include <QString>

namespace lumivarka {

struct ElementPresentation {
    bool abbreviatesInText = false; // cross-references in running text use abbreviated kind names
    CaptionStyle figureCaption;
    CaptionStyle tableCaption;
    QString supplementPrefix; // directly before a supplement's number: "S" gives S1, S2, ...

    friend bool operator==(const ElementPresentation&, const ElementPresentation&) = default;
};

} // namespace lumivarka

#pragma once

// A code cell as print shows it: a dark rounded card with the language badge
// and the source, as one plain picture attachment that carries the cell's
// attributes, so that the text still writes back as the same code block.

#include "model/ComputeLanguage.h"
#include "richtext/AttachmentImage.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QString>

#include <optional>

class QPaintDevice;

namespace lumivarka {

// The card is the theme's figure width wide and max(48, 38 + S + 12) high, S
// the height of the source wrapped at any character inside the card. Carries
// paperCodeLanguage, paperCodeSource (unchanged, also when empty),
// paperCodeFile (with a file), the body font and the centred title style.
StyledText makeStaticCodeBlock(
    const QString& source, ComputeLanguage language, const std::optional<QString>& fileName, const PaperTheme& theme);

// The card alone, `width` points wide, its text laid out for `device`
// (pictureTextDevice).
AttachmentImage staticCodeBlockImage(
    const QString& source, ComputeLanguage language, double width, QPaintDevice* device = nullptr);

// "PYTHON", "R" or "LATEX".
QString codeLanguageBadgeText(ComputeLanguage language);

} // namespace lumivarka

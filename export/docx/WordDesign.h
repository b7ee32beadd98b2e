#pragma once

// The look of the Word document, taken from the paper's PDF design: faces,
// heading sizes, spacing, quote indents and colours, and the styles part that
// carries them. The body only names these styles by id.

#include "model/PaperSettings.h"
#include "model/PrintInk.h"

#include <QString>

#include <array>
#include <optional>

namespace lumivarka::docx {

struct WordDesign {
    QString bodyFace;
    QString headingFace;
    std::array<double, 6> headingPointSizes{}; // Heading1 to Heading6
    double titlePointSize = 0;
    double bodyPointSize = 12;
    double paragraphSpacingAfter = 0; // points
    double headingSpacingScale = 1;
    double lineHeightMultiple = 1;
    std::optional<QString> inkHex; // heading colour, six upper-case hex digits
    double quoteLeftIndent = 0; // points
    double quoteRightIndent = 0;
    std::optional<QString> quoteRuleHex; // none: no rule beside quotes
    QString languageTag;

    // `headingOffset` shifts the heading sizes when the manuscript's top
    // heading level is not 1 (the title takes the first size regardless).
    static WordDesign fromSettings(const PaperSettings& settings, int headingOffset);
    // The faces given instead of asking the brand font library.
    static WordDesign fromSettings(const PaperSettings& settings, int headingOffset, const QString& bodyFace,
        const std::optional<QString>& headingFace);

    // The complete word/styles.xml.
    QString stylesXML() const;

    static QString hexChannel(double channel);
    static QString hex(const PrintInk& ink);

    friend bool operator==(const WordDesign&, const WordDesign&) = default;

private:
    QString docDefaultsXML() const;
    QString headingRunProperties(double size) const;
    QString titleStyleXML() const;
    QString headingStyleXML(int level) const;
    QString quoteStylesXML() const;
    QString floatStylesXML() const;
};

} // namespace lumivarka::docx

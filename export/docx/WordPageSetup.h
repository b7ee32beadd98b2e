#pragma once

// The single section of the Word document: page size, margins, header
// (running head), footer (preprint stamp and page number) and line numbering;
// and the record the package writes as the core properties.

#include "model/PaperSettings.h"
#include "platform/Date.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka::docx {

struct WordProperties {
    QString title;
    QStringList authors; // in byline order
    QString languageTag; // "en", "de", "fr" or "es"

    // `title` is the title as the export passes it (already trimmed).
    static WordProperties fromSettings(const PaperSettings& settings, const QString& title);
    friend bool operator==(const WordProperties&, const WordProperties&) = default;
};

struct WordPageSetup {
    PaperSize paperSize = PaperSize::a4;
    std::optional<QString> runningHead; // none: no header part
    bool showsPageNumbers = false;
    std::optional<QString> stamp; // preprint stamp at the left of the footer
    bool showsLineNumbers = false;
    double textWidth = 451.2; // points between the margins

    // `today` stands in for the stamp's date when the paper names none.
    static WordPageSetup fromSettings(const PaperSettings& settings, Date today);

    // The w:sectPr that closes the body; each id absent when its part is not written.
    QString sectionProperties(const std::optional<QString>& headerID, const std::optional<QString>& footerID) const;
    std::optional<QString> headerXML() const;
    std::optional<QString> footerXML() const;
};

// A complete header ("hdr") or footer ("ftr") part around the paragraphs.
QString wordPartXML(const QString& root, const QString& content);
// A run in the grey, 9-point chrome of header and footer.
QString chromeRun(const QString& text);

// The language tag of the paper: "en", "de", "fr" or "es".
QString wordLanguageTag(DocumentLanguage language);

} // namespace lumivarka::docx

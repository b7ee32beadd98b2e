#pragma once

// BrandDefinition — what a brand's `_brand.yml` says, read leniently.
//
// Only four conditions refuse a text (BrandParseError); any key that is
// missing, of the wrong kind or unknown just leaves its field empty. The
// reader never looks at the file system: whether a named font or logo file
// exists is for the bundle and its users to find out.
//
// Colours come out as "#" and six upper-case hexadecimal digits. A text value
// is a scalar that YAML 1.1 reads as a string (quoted, or plain and not a
// null, boolean, number or date), trimmed; an empty one counts as absent.
//
// Pure and thread-safe, except the typeface guess, which asks the installed
// fonts and so needs a QGuiApplication on the main thread (without one it
// decides by the family name alone).

#include "model/DesignScheme.h"
#include "model/EditorTypeface.h"
#include "model/HTMLExportTheme.h"
#include "model/PDFStyle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>

namespace lumivarka {

struct BrandParseError {
    enum class Kind { invalidYAML, notAMapping, usesAliases, tooLarge };

    Kind kind = Kind::invalidYAML;
    QString yamlDescription; // the YAML layer's words, for invalidYAML

    // The text shown to the user.
    QString errorDescription() const;

    bool operator==(const BrandParseError&) const = default;
};

struct BrandDefinition {
    struct NamedColor {
        QString name; // as the file writes it, or "primary", "secondary", "tertiary"
        QString hex; // "#RRGGBB", upper case

        bool operator==(const NamedColor&) const = default;
    };

    struct FontSource {
        QString family;
        QString source; // lower-cased; "file" and "system" unless the file says otherwise
        QStringList files; // relative paths, in file order

        bool operator==(const FontSource&) const = default;
    };

    std::optional<QString> name;
    std::optional<QString> accentHex; // the resolved primary colour
    QList<NamedColor> colors;
    std::optional<QString> baseFamily;
    std::optional<QString> headingFamily;
    QList<FontSource> fontSources;
    std::optional<QString> logoPath; // relative to the brand folder
    std::optional<QString> darkLogoPath;
    std::optional<PDFStyle> pdfStyle;
    std::optional<HTMLExportTheme> htmlTheme;
    std::optional<DesignScheme> scheme;
    // Every font file and logo image the text names, possibly repeated.
    QStringList referencedFiles;

    bool operator==(const BrandDefinition&) const = default;

    static constexpr qsizetype maximumTextBytes = 1'048'576;

    static std::expected<BrandDefinition, BrandParseError> fromYaml(QStringView yaml);
};

// "#" optional, then exactly 3 or 6 ASCII hexadecimal digits; gives "#RRGGBB"
// in upper case, three digits doubled.
std::optional<QString> normalizedBrandHex(QStringView text);

// The editor typeface a brand's body font family suggests: the installed
// font's stylistic class when it has one, else words in the family name.
std::optional<EditorTypeface> editorTypefaceForBrandFamily(const QString& family);
// The installed font alone: its OS/2 family class, when the best match for
// `family` is that family.
std::optional<EditorTypeface> editorTypefaceFromFontTraits(const QString& family);

} // namespace lumivarka

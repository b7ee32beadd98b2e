#pragma once

// BrandDraft — the editable form of one brand, and the writer that puts an
// edited draft back into the brand's `_brand.yml`.
//
//   auto loaded = BrandDraft::fromYaml(bundle.yamlText());   // keep untouched
//   BrandDraft working = *loaded;                             // edit this one
//   ...
//   auto text = working.yaml(bundle.yamlText(), *loaded);
//   if (!text) show(text.error().errorDescription());
//
// The writer patches the file rather than generating it: only the sections
// whose fields differ between the working draft and the draft as loaded are
// rewritten, and every other byte of the file (comments, blank lines, keys
// the draft does not model, quoting) stays as it was. A rewritten section
// loses the comments inside it. Texts that YAML 1.1 would read as something
// other than the same string (yes, no, on, null, ~, 1, 2024, 1e3, .inf …) are
// written quoted. Every result is read back and compared with the draft
// before it is returned, so a text that would not give the draft again is
// never handed out.
//
// Swatch names are not checked: two swatches with one name make a file that
// does not read, which the read-back refuses; the editor checks names first.
//
// Plain values without shared state; no file is touched.

#include "brands/BrandDefinition.h"
#include "model/DesignScheme.h"
#include "model/HTMLExportTheme.h"
#include "model/PDFStyle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <expected>
#include <optional>

namespace lumivarka {

struct BrandWriteError {
    enum class Kind {
        invalidYAML, // the current text does not parse
        notWritable, // the YAML layer could not emit the tree
        readBackDiffers, // the written text would not read back as the draft
    };

    Kind kind = Kind::invalidYAML;
    QString detail; // the YAML layer's words, or the field that differs

    // A sentence for "Couldn't save the brand: …".
    QString errorDescription() const;

    bool operator==(const BrandWriteError&) const = default;
};

struct BrandDraft {
    struct Swatch {
        QUuid id; // identity within the draft; random for every swatch made
        QString name; // the key under color.palette
        QString hex; // "#RRGGBB" when read from a file
        std::optional<QString> originalName; // the name in the file; none when added

        bool operator==(const Swatch&) const = default;
    };

    QString name;
    QList<Swatch> palette;
    std::optional<QUuid> primaryID;
    QString bodyFamily;
    QString headingFamily; // empty: headings use the body family
    std::optional<QString> logo; // relative to the brand folder
    std::optional<QString> darkLogo;
    // The palette names the file had when the draft was made; a name here that
    // no swatch carries as originalName was deleted.
    QStringList originalNames;
    std::optional<PDFStyle> pdfStyle;
    std::optional<HTMLExportTheme> htmlTheme;
    std::optional<DesignScheme> scheme;

    // Swatch ids are random, so two drafts made from one text differ; compare
    // a working draft with its own copy as loaded.
    bool operator==(const BrandDraft&) const = default;

    static std::expected<BrandDraft, BrandParseError> fromYaml(QStringView yaml);

    std::optional<Swatch> primarySwatch() const;
    // `base`, or the first of base-2, base-3 … that no swatch is named.
    QString uniqueSwatchName(const QString& base) const;

    // The new `_brand.yml` text: `current` (empty when the file is missing)
    // with the sections in which this draft differs from `loaded` rewritten.
    std::expected<QString, BrandWriteError> yaml(QStringView current, const BrandDraft& loaded) const;
};

} // namespace lumivarka

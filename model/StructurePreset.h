#pragma once

// The article structures a blank paper can start from: a fixed list of
// headings in the paper's language, some with a length target. Applying one
// (appending its Markdown to the manuscript and storing its targets in
// PaperSettings::sectionLengthTargets) is the caller's; this holds the data
// and turns it into text.
//
// Stored as its case name.

#include "model/DocumentLanguage.h"
#include "model/LengthLimit.h"
#include "platform/RawEnum.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace lumivarka {

enum class StructurePreset { imrad, caseReport, systematicReview, studyProtocol };

template <>
struct EnumInfo<StructurePreset> {
    static constexpr std::array table{
        EnumCase{StructurePreset::imrad, u"imrad"},
        EnumCase{StructurePreset::caseReport, u"caseReport"},
        EnumCase{StructurePreset::systematicReview, u"systematicReview"},
        EnumCase{StructurePreset::studyProtocol, u"studyProtocol"},
    };
};

struct StructureSectionTemplate {
    int level = 1; // 1 or 2
    QString title;
    std::optional<LengthLimit> target;

    friend bool operator==(const StructureSectionTemplate&, const StructureSectionTemplate&) = default;
};

// The preset's menu title, "Original article (IMRaD)" in English.
QString localizedTitle(StructurePreset preset, DocumentLanguage language);

// The preset's headings in document order.
QList<StructureSectionTemplate> templates(StructurePreset preset, DocumentLanguage language);

// One ATX heading line per template ("## Participants"), a blank line between
// two, and one final newline.
QString presetMarkdown(StructurePreset preset, DocumentLanguage language);

// Heading title -> target of the templates that have one; of two templates
// with the same title the first one's target counts.
QMap<QString, LengthLimit> lengthTargets(StructurePreset preset, DocumentLanguage language);

} // namespace lumivarka

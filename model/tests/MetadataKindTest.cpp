/*
 * Checks how a label text leads to a MetadataKind and which kinds each scope offers. A table of
 * single labels fixes the matching rules. Two sweeps then feed the model's own labels and synonyms
 * through the same lookup, so an entry added to those tables is tested without a new row here. The
 * last block pins the size and both ends of each scope's list.
 */
#include "model/MetadataKind.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(MetadataKindTest, RecognisesLabelsInFourLanguagesAndSynonyms)
{
    struct Row {
        const char* name;
        QString label;
        std::optional<MetadataKind> expected;
    };
    // Matching ignores case and drops blanks around the text, including tab, U+00A0 and U+3000. A
    // line feed or U+2028 at the end is not dropped, so "  Email  " gives email while "Email\n"
    // gives no kind. Blanks inside the text must match exactly, and only the whole text counts:
    // neither "Emai" nor "Email address" is close enough.
    const Row rows[] = {
        {"English label", u"Email"_s, MetadataKind::email},
        {"upper case", u"EMAIL"_s, MetadataKind::email},
        {"mixed case of a multi-word label", u"rUNNING tITLE"_s, MetadataKind::runningTitle},
        {"spaces around", u"  Email  "_s, MetadataKind::email},
        {"tab and no-break space around", u"\tEmail\u00A0"_s, MetadataKind::email},
        {"ideographic space before", u"\u3000Subtitle"_s, MetadataKind::subtitle},
        {"trailing line feed is kept", u"Email\n"_s, std::nullopt},
        {"trailing line separator is kept", u"Date\u2028"_s, std::nullopt},
        {"German", u"E-Mail"_s, MetadataKind::email},
        {"German with umlaut", u"Schlüsselwörter"_s, MetadataKind::keywords},
        {"German upper case umlaut", u"FÖRDERUNG"_s, MetadataKind::funding},
        {"German country", u"Land"_s, MetadataKind::country},
        {"German running title", u"Kolumnentitel"_s, MetadataKind::runningTitle},
        {"French", u"Sous-titre"_s, MetadataKind::subtitle},
        {"French apostrophe", u"Conflit d'intérêts"_s, MetadataKind::conflictOfInterest},
        {"French shared with English", u"Contribution"_s, MetadataKind::contribution},
        {"Spanish", u"Correo electrónico"_s, MetadataKind::email},
        {"Spanish upper case accent", u"TÍTULO CORTO"_s, MetadataKind::runningTitle},
        {"Spanish sponsor", u"Promotor"_s, MetadataKind::sponsor},
        {"synonym", u"e-mail"_s, MetadataKind::email},
        {"synonym capitalised", u"Data availability statement"_s, MetadataKind::dataAvailability},
        {"synonym of two words", u"Competing Interests"_s, MetadataKind::conflictOfInterest},
        {"synonym of the institution", u"Affiliation"_s, MetadataKind::institution},
        {"date synonym in French", u"Date de publication"_s, MetadataKind::date},
        {"dark logo by its German label", u"Logo (dunkel)"_s, MetadataKind::logoDark},
        {"dark logo by synonym", u"Dark logo"_s, MetadataKind::logoDark},
        {"country synonym", u"State"_s, MetadataKind::country},
        {"abstract although offered in no scope", u"Abstract"_s, MetadataKind::abstract},
        {"ORCID is no kind", u"ORCID"_s, std::nullopt},
        {"prefix is no match", u"Emai"_s, std::nullopt},
        {"longer text is no match", u"Email address"_s, std::nullopt},
        {"inner double space is no match", u"Running  title"_s, std::nullopt},
        {"empty label", QString(), std::nullopt},
        {"case name is not a label", u"runningTitle"_s, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(metadataKindFromLabel(row.label), row.expected);
    }

    // Every label of every language must lead back to its own kind; a typo or
    // a label shared across kinds in the tables shows up here.
    for (MetadataKind kind : allCases<MetadataKind>()) {
        for (DocumentLanguage language : allCases<DocumentLanguage>()) {
            // These loops have no row name, so the trace puts kind and language together to tell
            // which table cell failed.
            SCOPED_TRACE(rawValue(kind).toStdString() + " in " + rawValue(language).toStdString());
            EXPECT_EQ(metadataKindFromLabel(label(kind, language)), kind);
        }
    }
    // The lookup takes no language and returns a single kind, so a spelling can belong to one kind
    // only. A synonym that equals another kind's label must fail either here or in the sweep
    // above.
    for (const MetadataSynonyms& entry : metadataKindSynonyms()) {
        for (const QString& synonym : entry.labels) {
            SCOPED_TRACE(synonym.toStdString());
            EXPECT_EQ(metadataKindFromLabel(synonym), entry.kind);
        }
    }

    // First and last entry are pinned along with the size, so moving a kind to either end fails as
    // surely as adding one. A kind added to a scope needs its count here raised too.
    const QList<MetadataKind> authorKinds = metadataKinds(MetadataScope::author);
    const QList<MetadataKind> documentKinds = metadataKinds(MetadataScope::document);
    EXPECT_EQ(authorKinds.size(), 12);
    EXPECT_EQ(authorKinds.first(), MetadataKind::email);
    EXPECT_EQ(authorKinds.last(), MetadataKind::contribution);
    EXPECT_EQ(documentKinds.size(), 16);
    EXPECT_EQ(documentKinds.first(), MetadataKind::subtitle);
    EXPECT_EQ(documentKinds.last(), MetadataKind::version);
    // The table above still expects the label "Abstract" to be recognised. Being readable as a
    // label and being listed in a scope are separate properties, and a change to one must not
    // alter the other.
    EXPECT_FALSE(authorKinds.contains(MetadataKind::abstract));
    EXPECT_FALSE(documentKinds.contains(MetadataKind::abstract));
}

/*
 * Checks that migrateLegacyMarkers turns varkel- into lumivarka- at the start of an HTML comment
 * and leaves the remaining text alone.
 */
#include "model/LegacyMarkers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

TEST(LegacyMarkers, OnlyThePrefixAfterACommentOpenerChanges)
{
    struct Row {
        const char* name;
        QString manuscript;
        QString migrated;
    };
    // Blanks or a line break may stand between the opener and the prefix, and they are kept as
    // written.
    const Row rows[] = {
        {"caption marker", u"<!-- varkel-caption: A map -->\n"_s, u"<!-- lumivarka-caption: A map -->\n"_s},
        {"no space after the opener", u"<!--varkel-id: fig1 -->"_s, u"<!--lumivarka-id: fig1 -->"_s},
        {"line break kept", u"<!--\nvarkel-table -->"_s, u"<!--\nlumivarka-table -->"_s},
        {"every marker", u"<!-- varkel-a -->x<!-- varkel-b -->"_s, u"<!-- lumivarka-a -->x<!-- lumivarka-b -->"_s},
        {"mention outside a marker", u"The varkel- prefix is old."_s, u"The varkel- prefix is old."_s},
        {"inside a marker but not first", u"<!-- lumivarka-caption: varkel-x -->"_s,
            u"<!-- lumivarka-caption: varkel-x -->"_s},
        {"no old prefix", u"Plain text."_s, u"Plain text."_s},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(migrateLegacyMarkers(row.manuscript), row.migrated) << row.name;
        // Migrating twice must equal migrating once. The new prefix does not contain varkel-, so
        // migrated markers offer no further match.
        EXPECT_EQ(migrateLegacyMarkers(migrateLegacyMarkers(row.manuscript)), row.migrated) << row.name << " twice";
    }
}

/*
 * Tests the mapping between BibTeX entry types, with an optional entrysubtype, and ReferenceType
 * in both directions, and how Reference::setType rewrites a record. The first two tests take their
 * expectations from types.bib: readFixture turns its entry heads into rows, and expectedKind
 * derives the wanted kind from each entry's key. The remaining tests use literal values only.
 */
#include "model/ReferenceType.h"
#include "model/Reference.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <map>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// subtype is nullopt when the head has no entrysubtype and an empty string when the braces are
// empty, so the two cases stay apart.
struct BibEntry {
    QString entryType;
    QString key;
    std::optional<QString> subtype;
};

// Entry heads and an optional entrysubtype on the same line; the BibTeX reader
// proper lives elsewhere.
QList<BibEntry> readFixture()
{
    // The path is joined by literal concatenation, so LUMIVARKA_TEST_FIXTURES has to expand to a
    // string literal.
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES "/types.bib"));
    // ASSERT_TRUE would not compile in a function that returns a value. After a failed open the
    // list comes back empty, and the size check in the first test stops there.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // MultilineOption lets ^ match at each line start, and the key runs up to the first comma.
    // "@unpublished{presentation, entrysubtype = {presentation}" captures unpublished,
    // presentation and presentation. As \s also matches line breaks, a subtype that opens the next
    // line is captured too, but one behind another field is not.
    static const QRegularExpression entry(
        u"^@(\\w+)\\{([^,]+),(?:\\s*entrysubtype\\s*=\\s*\\{([^}]*)\\})?"_s, QRegularExpression::MultilineOption);
    QList<BibEntry> entries;
    QRegularExpressionMatchIterator matches = entry.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        entries.append(BibEntry{match.captured(1), match.captured(2),
            match.hasCaptured(3) ? std::optional<QString>(match.captured(3)) : std::nullopt});
    }
    return entries;
}

// The key up to its first colon is the raw value of the kind, so "thesis:x" gives thesis and a key
// without a colon is used whole. A prefix that names no kind gives nullopt, which is then the
// expected reading of that entry.
std::optional<ReferenceType> expectedKind(const QString& key)
{
    return enumFromRawValue<ReferenceType>(key.section(u':', 0, 0));
}

Reference withType(const QString& entryType, const QMap<QString, QString>& fields = {})
{
    Reference reference;
    reference.entryType = entryType;
    reference.fields = fields;
    return reference;
}

} // namespace

TEST(ReferenceTypeTest, EveryEntryOfTheFixtureReadsAsItsKind)
{
    const QList<BibEntry> entries = readFixture();
    // Without this fixed count an unreadable or shortened fixture would let the loop pass with
    // little or nothing checked. It changes with every entry added to the file.
    ASSERT_EQ(entries.size(), 47);
    for (const BibEntry& entry : entries) {
        // The view borrows the text of entry.subtype, which outlives both checks in this
        // iteration.
        const std::optional<QStringView> subtype
            = entry.subtype ? std::optional<QStringView>(*entry.subtype) : std::nullopt;
        EXPECT_EQ(referenceTypeFromBibTeX(entry.entryType, subtype), expectedKind(entry.key))
            << entry.key.toStdString();

        // Repeats the lookup through a Reference, which has to find the subtype in its own fields.
        Reference reference = withType(entry.entryType);
        if (entry.subtype)
            reference.fields.insert(u"entrysubtype"_s, *entry.subtype);
        EXPECT_EQ(reference.referenceType(), expectedKind(entry.key)) << entry.key.toStdString();
    }
}

TEST(ReferenceTypeTest, EveryKindAndAliasIsWrittenAsInTheFixture)
{
    std::map<QString, BibEntry> canonical;
    QSet<QString> aliasesInFixture;
    for (const BibEntry& entry : readFixture()) {
        const std::optional<ReferenceType> kind = expectedKind(entry.key);
        // A key without a colon marks the entry that shows how its kind is written. Of the others,
        // those whose type differs from the written one count as aliases; kind is tested first
        // because an entry may have none.
        if (!entry.key.contains(u':'))
            canonical.emplace(entry.key, entry);
        else if (kind && entry.entryType.toLower() != bibTeXType(*kind))
            aliasesInFixture.insert(entry.entryType.toLower());
    }
    for (const ReferenceType type : allCases<ReferenceType>()) {
        const auto entry = canonical.find(rawValue(type));
        // Has to be an ASSERT, since the next lines dereference the iterator.
        ASSERT_NE(entry, canonical.end()) << rawValue(type).toStdString();
        EXPECT_EQ(bibTeXType(type), entry->second.entryType) << rawValue(type).toStdString();
        EXPECT_EQ(bibTeXSubtype(type), entry->second.subtype) << rawValue(type).toStdString();
    }
    for (auto it = bibTeXAliases().begin(); it != bibTeXAliases().end(); ++it)
        EXPECT_TRUE(aliasesInFixture.contains(it.key())) << it.key().toStdString();
    // The loop proves that each alias occurs in the fixture; the count makes a change to the alias
    // table show up here as well.
    EXPECT_EQ(bibTeXAliases().size(), 13);
}

TEST(ReferenceTypeTest, EachEntryTypeHasExactlyOneKindWithoutSubtype)
{
    QMap<QString, int> withoutSubtype;
    int subtyped = 0;
    for (const ReferenceType type : allCases<ReferenceType>()) {
        // Adding 0 still creates the map entry, so a type used only by kinds with a subtype ends
        // at 0 and fails below. presentation, written as unpublished plus a subtype, adds 0, so
        // another kind has to supply the 1.
        withoutSubtype[bibTeXType(type)] += bibTeXSubtype(type) ? 0 : 1;
        subtyped += bibTeXSubtype(type) ? 1 : 0;
        EXPECT_FALSE(label(type).isEmpty());
    }
    for (auto it = withoutSubtype.begin(); it != withoutSubtype.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // With 7 of the 27 kinds subtyped and one plain kind per type, 20 distinct entry types remain.
    EXPECT_EQ(subtyped, 7);
    EXPECT_EQ(allCases<ReferenceType>().size(), 27u);
    EXPECT_EQ(label(ReferenceType::referenceEntry), u"Encyclopedia or dictionary entry"_s);
    // Raw values are case-sensitive, unlike the entry types read from BibTeX.
    EXPECT_EQ(enumFromRawValue<ReferenceType>(u"JournalArticle"), std::nullopt);
}

TEST(ReferenceTypeTest, EntryTypesAreTrimmedOfSpacesButNotLineBreaks)
{
    // Tab and no-break space count as spaces here, and letter case is ignored after trimming.
    EXPECT_EQ(referenceTypeFromBibTeX(u" \tArticle\u00A0", std::nullopt), ReferenceType::journalArticle);
    EXPECT_EQ(referenceTypeFromBibTeX(u"article", u" Magazine "), ReferenceType::magazineArticle);
    EXPECT_EQ(referenceTypeFromBibTeX(u"article\n", std::nullopt), std::nullopt);
    EXPECT_EQ(referenceTypeFromBibTeX(u"", std::nullopt), std::nullopt);
}

// A known kind replaces the type and sets or removes entrysubtype, leaving other fields such as
// doi alone. If the record already reads as that kind, its spelling stays, so mastersthesis
// survives choosing thesis. A raw choice is stored untrimmed and leaves the fields as they are.
TEST(ReferenceTypeTest, SettingTheType)
{
    const struct {
        const char* name;
        Reference before;
        ReferenceTypeChoice choice;
        QString entryType;
        QMap<QString, QString> fields;
    } cases[] = {
        {"known kind with subtype", withType(u"article"_s), ReferenceTypeChoice::known(ReferenceType::presentation),
            u"unpublished"_s, {{u"entrysubtype"_s, u"presentation"_s}}},
        {"known kind without subtype removes it",
            withType(u"unpublished"_s, {{u"entrysubtype"_s, u"presentation"_s}, {u"doi"_s, u"x"_s}}),
            ReferenceTypeChoice::known(ReferenceType::report), u"report"_s, {{u"doi"_s, u"x"_s}}},
        {"same kind keeps the alias", withType(u"mastersthesis"_s), ReferenceTypeChoice::known(ReferenceType::thesis),
            u"mastersthesis"_s, {}},
        {"same kind keeps a capitalised type", withType(u"Article"_s, {{u"entrysubtype"_s, u"Magazine"_s}}),
            ReferenceTypeChoice::known(ReferenceType::magazineArticle), u"Article"_s,
            {{u"entrysubtype"_s, u"Magazine"_s}}},
        {"raw choice keeps the subtype", withType(u"online"_s, {{u"entrysubtype"_s, u"blog"_s}}),
            ReferenceTypeChoice::raw(u" Custom "_s), u" Custom "_s, {{u"entrysubtype"_s, u"blog"_s}}},
        {"from an unknown type", withType(u"foo"_s), ReferenceTypeChoice::known(ReferenceType::journalArticle),
            u"article"_s, {}},
    };
    for (const auto& test : cases) {
        Reference reference = test.before;
        reference.setType(test.choice);
        EXPECT_EQ(reference.entryType, test.entryType) << test.name;
        EXPECT_EQ(reference.fields, test.fields) << test.name;
        // setType leaves the timestamp alone; test.before is still intact because the change was
        // made on a copy.
        EXPECT_EQ(reference.updatedAt, test.before.updatedAt) << test.name;
    }
}

TEST(ReferenceTypeTest, ChoicesCompareByCaseAndValue)
{
    const ReferenceTypeChoice thesis = ReferenceTypeChoice::known(ReferenceType::thesis);
    const ReferenceTypeChoice rawThesis = ReferenceTypeChoice::raw(u"thesis"_s);
    EXPECT_EQ(thesis, ReferenceTypeChoice::known(ReferenceType::thesis));
    EXPECT_NE(thesis, ReferenceTypeChoice::known(ReferenceType::book));
    // The same word chosen as a known kind and as raw text makes two different choices.
    EXPECT_NE(thesis, rawThesis);
    EXPECT_EQ(rawThesis, ReferenceTypeChoice::raw(u"thesis"_s));
    EXPECT_NE(rawThesis, ReferenceTypeChoice::raw(u"Thesis"_s));
    EXPECT_EQ(thesis.knownType(), ReferenceType::thesis);
    EXPECT_EQ(thesis.rawEntryType(), std::nullopt);
    EXPECT_EQ(rawThesis.rawEntryType(), u"thesis"_s);
    // QSet relies on equal choices having equal hashes; the repeated thesis below then collapses,
    // leaving 2 of 3 elements.
    EXPECT_EQ(qHash(thesis), qHash(ReferenceTypeChoice::known(ReferenceType::thesis)));

    const QSet<ReferenceTypeChoice> choices{thesis, rawThesis, ReferenceTypeChoice::known(ReferenceType::thesis)};
    EXPECT_EQ(choices.size(), 2);
}

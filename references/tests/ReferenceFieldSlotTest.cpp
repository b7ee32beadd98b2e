/*
 * Checks which field slots each reference type offers for editing and which field supplies a
 * reference's container title. Three slot lists are written out in full, and a loop then holds
 * every type in the enum table to the same general rules. The container title is tested apart from
 * the slots, on references that have only an entry type and fields.
 */
#include "model/ReferenceFieldSlot.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace lumivarka;

namespace {

// Keeps the order of the slots, so comparing the result checks their sequence as well as their
// presence.
QStringList fieldsOf(const QList<ReferenceFieldSlot>& slots)
{
    QStringList fields;
    for (const ReferenceFieldSlot& slot : slots)
        fields.append(slot.field);
    return fields;
}

} // namespace

TEST(ReferenceFieldSlotTest, SlotLists)
{
    EXPECT_EQ(fieldsOf(ReferenceFieldSlot::slots(ReferenceType::personalCommunication)),
        (QStringList{u"type"_s, u"date"_s, u"note"_s}));
    EXPECT_EQ(fieldsOf(ReferenceFieldSlot::slots(ReferenceType::journalArticle)),
        (QStringList{u"journal"_s, u"volume"_s, u"number"_s, u"pages"_s, u"doi"_s, u"url"_s, u"note"_s}));
    EXPECT_EQ(fieldsOf(ReferenceFieldSlot::slots(ReferenceType::webpage)),
        (QStringList{u"organization"_s, u"date"_s, u"doi"_s, u"url"_s, u"urldate"_s, u"note"_s}));

    // Walking the enum table means that a type added to it is checked without a change here.
    for (const auto& [type, name] : EnumInfo<ReferenceType>::table) {
        const QList<ReferenceFieldSlot> slots = ReferenceFieldSlot::slots(type);
        ASSERT_FALSE(slots.isEmpty());
        qsizetype multiline = 0;
        for (const ReferenceFieldSlot& slot : slots) {
            multiline += slot.isMultiline ? 1 : 0;
            // A slot is multiline exactly when it is the note. Together with the count of one
            // below, this gives every type exactly one note slot.
            EXPECT_EQ(slot.isMultiline, slot.field == u"note") << QStringView(name).toString().toStdString();
            // The accessory follows from the field alone, whatever the reference type.
            const auto expected = slot.field == u"doi" ? ReferenceFieldSlot::Accessory::doi
                : slot.field == u"url"                 ? ReferenceFieldSlot::Accessory::url
                                                       : ReferenceFieldSlot::Accessory::none;
            EXPECT_EQ(slot.accessory, expected);
            EXPECT_FALSE(slot.label.isEmpty());
        }
        EXPECT_EQ(multiline, 1);
        // These five types have no access date; every other type in the table must offer urldate.
        const bool withoutAccessDate = type == ReferenceType::journalArticle || type == ReferenceType::book
            || type == ReferenceType::bookChapter || type == ReferenceType::conferencePaper
            || type == ReferenceType::personalCommunication;
        EXPECT_EQ(fieldsOf(slots).contains(u"urldate"_s), !withoutAccessDate);
    }

    const auto editorOf = [](ReferenceType type) {
        for (const ReferenceFieldSlot& slot : ReferenceFieldSlot::slots(type)) {
            if (slot.field == u"editor")
                return slot.placeholder;
        }
        return u"<none>"_s;
    };
    EXPECT_EQ(editorOf(ReferenceType::referenceEntry), u""_s);
    EXPECT_FALSE(editorOf(ReferenceType::book).isEmpty());
    EXPECT_FALSE(editorOf(ReferenceType::bookChapter).isEmpty());
    // A preprint has a slot for its full date, a journal article does not.
    EXPECT_TRUE(ReferenceFieldSlot::hasSlot(ReferenceType::preprint, u"date"));
    EXPECT_FALSE(ReferenceFieldSlot::hasSlot(ReferenceType::journalArticle, u"date"));
}

TEST(ReferenceFieldSlotTest, ContainerTitle)
{
    const auto make = [](const QString& entryType, const QMap<QString, QString>& fields) {
        Reference reference;
        reference.entryType = entryType;
        reference.fields = fields;
        return reference;
    };
    // The entry type decides which fields are tried and in what order, and the first one that is
    // not empty is returned as it stands. Two spaces therefore count as a value and hide the
    // booktitle. A book passes over its journal and prefers publisher to organization, legislation
    // puts its number before the journal, and an unknown entry type is treated like an article.
    const struct {
        const char* name;
        Reference reference;
        QString expected;
    } cases[] = {
        {"empty journal skipped", make(u"article"_s, {{u"journal"_s, u""_s}, {u"booktitle"_s, u"Proceedings X"_s}}),
            u"Proceedings X"_s},
        {"spaces count", make(u"article"_s, {{u"journal"_s, u"  "_s}, {u"booktitle"_s, u"B"_s}}), u"  "_s},
        {"book ignores a journal", make(u"book"_s, {{u"journal"_s, u"J"_s}}), u""_s},
        {"book publisher", make(u"book"_s, {{u"organization"_s, u"O"_s}, {u"publisher"_s, u"P"_s}}), u"P"_s},
        {"unknown type reads as an article", make(u"strange"_s, {{u"howpublished"_s, u"H"_s}}), u"H"_s},
        {"legislation number first",
            make(u"legislation"_s, {{u"journal"_s, u"OJ"_s}, {u"number"_s, u"Regulation (EU) 2017/745"_s}}),
            u"Regulation (EU) 2017/745"_s},
        {"personal communication medium", make(u"letter"_s, {{u"type"_s, u"Email"_s}}), u"Email"_s},
        {"thesis alias", make(u"phdthesis"_s, {{u"institution"_s, u"I"_s}}), u"I"_s},
        {"patent holder", make(u"patent"_s, {{u"address"_s, u"US"_s}, {u"holder"_s, u"Firm"_s}}), u"Firm"_s},
    };
    for (const auto& test : cases)
        EXPECT_EQ(containerTitle(test.reference), test.expected) << test.name;
}

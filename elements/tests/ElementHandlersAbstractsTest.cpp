// The abstracts' language requests in a real editor: a paper keeps one
// abstract per language.

#include "ElementsFixture.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/MarkdownRichText.h"

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Sends language requests to an open editor whose paper starts with an English and a German
// abstract, and reads the result back from the document. Requests go straight to the coordinator's
// observers, so no menu takes part. The language codes are collected in document order, which
// shows both a refused request and the place of an added abstract. The manuscript follows the
// document only after a sync, so the tests wait before they read it.
class ElementHandlersAbstractsTest : public elementstest::ElementsFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(open(elementstest::fixture(u"abstracts.md"_s))); }

    std::shared_ptr<AbstractTextAttachment> abstract(int index) const
    {
        // Positions are looked up on each call because adding and undoing shift them. An index
        // past the last abstract gives a null pointer.
        const QList<int> at = positionsOf(AttachmentKind::abstract);
        return index < at.size() ? attachmentAt<AbstractTextAttachment>(at[index]) : nullptr;
    }

    QStringList languages() const
    {
        QStringList codes;
        for (const int position : positionsOf(AttachmentKind::abstract))
            codes.append(attachmentAt<AbstractTextAttachment>(position)->languageRaw);
        return codes;
    }

    void request(ElementAction action, const std::shared_ptr<TextAttachment>& attachment, const QString& language)
    {
        coordinator()->observers().elementRequested(
            ElementRequest{.action = action, .attachment = attachment, .language = language});
    }
};

TEST_F(ElementHandlersAbstractsTest, SetLanguageKeepsOneAbstractPerLanguage)
{
    ASSERT_EQ(languages(), (QStringList{u"en"_s, u"de"_s}));
    // The first abstract is English and German belongs to the second, so the request must leave
    // both as they are.
    request(ElementAction::abstractSetLanguage, abstract(0), u"de"_s);
    EXPECT_EQ(languages(), (QStringList{u"en"_s, u"de"_s})) << "German is taken";
    request(ElementAction::abstractSetLanguage, abstract(0), u"xx"_s);
    EXPECT_EQ(languages(), (QStringList{u"en"_s, u"de"_s})) << "no such language";

    // A free, known language changes the abstract where it stands; the order stays.
    request(ElementAction::abstractSetLanguage, abstract(0), u"fr"_s);
    EXPECT_EQ(languages(), (QStringList{u"fr"_s, u"de"_s}));
    waitForSync();
    EXPECT_TRUE(paper->manuscript().startsWith(u"<!-- lumivarka-abstract: fr -->"_s))
        << paper->manuscript().toStdString();
}

TEST_F(ElementHandlersAbstractsTest, AddPutsAnEmptyAbstractRightAfterThePostingOne)
{
    // Adding follows the same rule as changing: a language that is present gives no second
    // abstract.
    request(ElementAction::abstractAdd, abstract(0), u"de"_s);
    EXPECT_EQ(languages(), (QStringList{u"en"_s, u"de"_s}));

    // Sent for the abstract at index 0, the new one lands at index 1 and German moves to index 2.
    request(ElementAction::abstractAdd, abstract(0), u"es"_s);
    EXPECT_EQ(languages(), (QStringList{u"en"_s, u"es"_s, u"de"_s}));
    settle();
    auto* view = viewAt<AbstractContainerView>(positionsOf(AttachmentKind::abstract)[1]);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->editor()->hasFocus()) << "the new abstract is ready for its text";
    waitForSync();
    const QString markdown = paper->manuscript();
    // The written text has to agree with the document: Spanish after the words of the first
    // abstract and before the German marker.
    EXPECT_LT(markdown.indexOf(u"We measure things."_s), markdown.indexOf(u"lumivarka-abstract: es"_s));
    EXPECT_LT(markdown.indexOf(u"lumivarka-abstract: es"_s), markdown.indexOf(u"lumivarka-abstract: de"_s));

    // One undo takes the whole insertion back.
    text()->undoRecorder().undo();
    EXPECT_EQ(languages(), (QStringList{u"en"_s, u"de"_s}));
}

} // namespace
} // namespace lumivarka

#pragma once

// A real editor on a paper with a small bibliography, the block element views
// and the citation chip popovers installed as the application installs them;
// Zotero is a local port nothing listens on and a desktop that only records.

#include "ElementsFixture.h"
#include "ReferenceWork.h"
#include "bibliography/CitationChipPopovers.h"
#include "editor/LibraryDrawerProvider.h"
#include "editor/MarkdownTextCore.h"
#include "richtext/TextAttributes.h"

#include <QTextBlock>

namespace lumivarka::bibliographytest {

using namespace Qt::StringLiterals;

inline QList<Reference> bibliography()
{
    return {work(u"alpha"_s, u"Alpha, Ann"_s, 2020, u"On Beginnings"_s),
        work(u"beta"_s, u"Beta, Ben"_s, 2019, u"Second Thoughts"_s),
        work(u"gamma"_s, u"Gamma, Gil"_s, 2021, u"Third Ways"_s)};
}

class RecordingDesktop final : public ZoteroDesktop {
public:
    explicit RecordingDesktop(QList<QUrl>& opened, bool opens)
        : m_opened(opened)
        , m_opens(opens)
    {
    }
    std::optional<QString> applicationEntry() const override { return std::nullopt; }
    std::expected<void, QString> launch(const QString&) override { return {}; }
    bool openUrl(const QUrl& url) override
    {
        m_opened.append(url);
        return m_opens;
    }

private:
    QList<QUrl>& m_opened;
    bool m_opens;
};

class RecordingDrawer final : public LibraryDrawerProvider {
public:
    void openBibliographyLibrary(const BibliographyLibraryFocus& focus) override { focuses.append(focus); }
    QList<BibliographyLibraryFocus> focuses;
};

class BibliographyFixture : public elementstest::ElementsFixture {
protected:
    void openPaper(const QString& manuscript, PaperSettings settings = {}, bool desktopOpens = true)
    {
        settings.id = QUuid::createUuid();
        documentID = settings.id;
        if (settings.references.isEmpty())
            settings.references = bibliography();
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings));
        elements = new EmbeddedElements(editor.get());
        popovers = new CitationChipPopovers(
            editor.get(), QUrl(u"http://127.0.0.1:9/"_s), std::make_unique<RecordingDesktop>(openedUrls, desktopOpens));
        settle();
    }

    // The position of the first citation chip of `key` in the main text.
    int chip(const QString& key) const
    {
        const QString plain = document().toPlainText();
        for (int i = 0; i < plain.size(); ++i)
            if (stringAttribute(characterFormatAt(document(), i), TextAttribute::paperCitationKey) == key)
                return i;
        return -1;
    }

    // Opens the popover of the chip of `key` the way a double click does.
    CitationPopoverView* openPopover(const QString& key)
    {
        const int at = chip(key);
        Q_EMIT text()->chipEditRequested(
            ChipEditKind{ChipEditKind::Kind::citation, key, false}, {at, 1}, QRect(10, 10, 40, 16));
        return popovers->popoverView();
    }

    QString manuscript() const
    {
        coordinator()->syncMarkdownNow();
        return paper->manuscript();
    }

    QUuid documentID;
    QList<QUrl> openedUrls;
    CitationChipPopovers* popovers = nullptr; // child of the editor
};

} // namespace lumivarka::bibliographytest

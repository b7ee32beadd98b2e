#pragma once

// A real editor on a new paper with the mention layer installed as the
// application installs it, a Zotero fixture server on 127.0.0.1, shown
// offscreen.

#include "FixtureHttpServer.h"
#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "inline/MentionElements.h"
#include "references/ZoteroDesktop.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/InlineChip.h"
#include "richtext/TextAttributes.h"
#include "richtext/TextStorage.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace lumivarka::mentiontest {

// What stands for a chip in the text.
constexpr QChar chipCharacter = QChar::ObjectReplacementCharacter;

using namespace Qt::StringLiterals;

inline QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES) + u'/' + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class NoZoteroDesktop final : public ZoteroDesktop {
public:
    std::optional<QString> applicationEntry() const override { return std::nullopt; }
    std::expected<void, QString> launch(const QString&) override { return {}; }
    bool openUrl(const QUrl&) override { return false; }
};

inline Reference reference(const QString& key, const QString& author, qint64 year, const QString& title)
{
    Reference r;
    r.key = key;
    r.author = author;
    r.year = year;
    r.title = title;
    return r;
}

class MentionFixture : public ::testing::Test {
protected:
    void open(const QString& manuscript, PaperSettings settings = {})
    {
        settings.id = QUuid::createUuid();
        server.answer("/api/", {.body = "Nothing here.", .contentType = "text/plain"});
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings));
        mentions = new MentionElements(editor.get(), server.url(u"/api/"_s), std::make_unique<NoZoteroDesktop>());
        QTest::qWait(20);
        text()->setFocus();
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    QTextDocument& document() const { return *text()->document(); }
    QString plain() const
    {
        QString result;
        const int length = textLength(document());
        for (int i = 0; i < length; ++i)
            result.append(characterAt(document(), i));
        return result;
    }
    MentionSearchSession& session() const { return mentions->session(); }

    void caretAtEnd()
    {
        const int length = textLength(document());
        text()->setSelection({length, 0});
    }

    // Types as the writer does and lets the deferred start of a search run
    // (the search starts on the turn of the event loop after the "@", so an
    // "@" must end what is typed in one go).
    void type(const QString& keys)
    {
        QTest::keyClicks(text(), keys);
        QTest::qWait(5);
    }
    void press(Qt::Key key)
    {
        QTest::keyClick(text(), key);
        QTest::qWait(5);
    }

    // Zotero's availability answer refreshes an open panel, which puts the
    // selection back on top: tests that move the selection wait for it first.
    void settleZotero()
    {
        QDeadlineTimer deadline(lumivarka::testing::patience);
        while (!mentions->zoteroSource().availability().has_value() && !deadline.hasExpired())
            QTest::qWait(5);
        QTest::qWait(5);
    }

    // The same for the answer to a Zotero search of the query typed.
    void settleZoteroSearch()
    {
        QDeadlineTimer deadline(lumivarka::testing::patience);
        while (!mentions->zoteroSource().latest().has_value() && !deadline.hasExpired())
            QTest::qWait(5);
        QTest::qWait(5);
    }

    QStringList candidateIDs() const
    {
        QStringList ids;
        for (const MentionCandidate& candidate : mentions->session().panelModel().allCandidates())
            ids.append(candidate.id);
        return ids;
    }

    std::shared_ptr<InlineChipAttachment> chipAt(int position) const
    {
        const AttachmentRegistry* registry = AttachmentRegistry::find(&document());
        if (registry == nullptr || position < 0 || position >= textLength(document()))
            return nullptr;
        return std::dynamic_pointer_cast<InlineChipAttachment>(
            registry->attachment(attributesAt(document(), position).character));
    }
    QTextCharFormat formatAt(int position) const { return attributesAt(document(), position).character; }

    testing::FixtureHttpServer server;
    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    MentionElements* mentions = nullptr; // child of the editor
};

} // namespace lumivarka::mentiontest

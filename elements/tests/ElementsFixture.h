#pragma once

// A real editor window's editor on a new paper, with the block element views
// installed as the application installs them, shown offscreen.

#include "PaperEditorTesting.h"
#include "document/PaperDocument.h"
#include "editor/BlockElements.h"
#include "editor/EditorController.h"
#include "editor/ElementObservers.h"
#include "editor/ElementRequest.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "elements/EmbeddedElements.h"
#include "richtext/AttachmentRegistry.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace lumivarka::elementstest {

using namespace Qt::StringLiterals;

inline QString fixture(const QString& name)
{
    QFile file(QStringLiteral(LUMIVARKA_TEST_FIXTURES) + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Every request the element views of an editor hand it while the recorder
// lives; each goes on to the editor, which acts on it as always.
class RequestRecorder final : public QObject, public ElementRequestSink {
public:
    explicit RequestRecorder(MarkdownTextViewCoordinator& coordinator)
        : m_coordinator(&coordinator)
    {
        if (PaperColumnTextView* textView = coordinator.textView())
            textView->setElementRequests(this, this);
    }
    ~RequestRecorder() override
    {
        if (m_coordinator != nullptr && m_coordinator->textView() != nullptr)
            m_coordinator->textView()->setElementRequests(m_coordinator, &m_coordinator->observers());
    }
    RequestRecorder(const RequestRecorder&) = delete;
    RequestRecorder& operator=(const RequestRecorder&) = delete;

    void elementRequested(const ElementRequest& request) override
    {
        requests.append(request);
        if (m_coordinator != nullptr)
            m_coordinator->observers().elementRequested(request);
    }
    void elementExitRequested(QWidget& container) override
    {
        exits.append(&container);
        if (m_coordinator != nullptr)
            m_coordinator->observers().elementExitRequested(container);
    }

    // The requests of one action, in order.
    QList<ElementRequest> of(ElementAction action) const
    {
        QList<ElementRequest> found;
        for (const ElementRequest& request : requests) {
            if (request.action == action)
                found.append(request);
        }
        return found;
    }

    QList<ElementRequest> requests;
    QList<QWidget*> exits;

private:
    QPointer<MarkdownTextViewCoordinator> m_coordinator;
};

class ElementsFixture : public ::testing::Test {
protected:
    void open(const QString& manuscript, QSize size = QSize(900, 700))
    {
        PaperSettings settings;
        settings.id = QUuid::createUuid();
        ASSERT_NO_FATAL_FAILURE(editortest::showPaperEditor(controller, manuscript, paper, editor, settings, size));
        elements = new EmbeddedElements(editor.get());
        settle();
    }

    void settle()
    {
        QTest::qWait(20);
        text()->elementViewHost().updateViews();
    }

    PaperColumnTextView* text() const { return editor->textView(); }
    MarkdownTextViewCoordinator* coordinator() const { return editor->coordinator(); }
    QTextDocument& document() const { return *text()->document(); }
    ElementViewHost& host() const { return text()->elementViewHost(); }

    // The positions of the block characters of `kind`, in text order.
    QList<int> positionsOf(AttachmentKind kind) const
    {
        QList<int> positions;
        const QString plain = document().toPlainText();
        const AttachmentRegistry* registry = AttachmentRegistry::find(&document());
        for (int i = 0; i < plain.size(); ++i) {
            if (plain[i] != QChar::ObjectReplacementCharacter || registry == nullptr)
                continue;
            const auto attachment = registry->attachment(characterFormatAt(document(), i));
            if (attachment != nullptr && attachment->kind() == kind)
                positions.append(i);
        }
        return positions;
    }

    template <typename T>
    std::shared_ptr<T> attachmentAt(int position) const
    {
        return std::dynamic_pointer_cast<T>(
            AttachmentRegistry::find(&document())->attachment(characterFormatAt(document(), position)));
    }

    // The hosted view of the block at `position`, made and placed now.
    template <typename View>
    View* viewAt(int position) const
    {
        host().updateViews();
        const std::optional<AttachmentID> id = attachmentID(characterFormatAt(document(), position));
        return id.has_value() ? qobject_cast<View*>(host().view(*id)) : nullptr;
    }

    // Until the delayed write has reached the paper: a busy machine may run
    // the delay's timer, or the change that starts it, late.
    void waitForSync() const
    {
        QTest::qWait(int(MarkdownTextViewCoordinator::syncDelay.count()));
        EXPECT_TRUE(lumivarka::testing::spinUntil([this] { return !coordinator()->sync().hasPending(); }));
    }

    EditorController controller;
    std::unique_ptr<PaperDocument> paper;
    std::unique_ptr<MarkdownTextView> editor;
    EmbeddedElements* elements = nullptr; // child of the editor
};

} // namespace lumivarka::elementstest

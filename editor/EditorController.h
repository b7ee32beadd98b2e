#pragma once

// EditorController — the command bus and state board between one document
// window's chrome (format bar, menus, inspector, outline, comments sidebar,
// find bar, export sheet) and the window's text editor.
//
// The chrome sends EditorCommand values with send() and reads
// the observed properties that the editor keeps current (inline styles,
// heading level, list kind, quote, selection, typing, find results, comment
// requests). The editor reaches the window's context through plain fields
// that the window sets.
//
// Observation: every observed property has a change signal. A setter compares
// the new value with the stored one and emits only when they differ, so a
// writer that sets several properties in a row notifies only for those that
// really changed. A request that must fire again with an equal value carries
// a fresh token (CommentReveal).
//
// The editor attaches itself as the controller's EditorCommandTarget when it
// makes its text view and detaches when it goes; a newer editor replaces an
// older one. Without an attached editor every request does nothing and
// answers the neutral result. The parts that extend the editor register on
// the controller's EditorProviderRegistry; canPerform() tells the chrome
// which commands can be carried out now.
//
// One controller per window, created by the window and kept for its life.
// Main thread only.

#include "editor/EditorCommand.h"
#include "editor/EditorCommandTarget.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/FindResult.h"
#include "model/ComputeLanguage.h"
#include "richtext/InlineStyle.h"
#include "richtext/ListKind.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace lumivarka {

// A request to show comment threads. A new token makes an otherwise equal
// request a new value, so the same ids can be revealed again.
struct CommentReveal {
    QSet<QString> ids;
    QUuid token;

    friend bool operator==(const CommentReveal&, const CommentReveal&) = default;
};

class EditorController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wantsImagePicker READ wantsImagePicker WRITE setWantsImagePicker NOTIFY wantsImagePickerChanged)
    Q_PROPERTY(bool wantsCitationPicker READ wantsCitationPicker WRITE setWantsCitationPicker NOTIFY
            wantsCitationPickerChanged)
    Q_PROPERTY(bool activeIsQuote READ activeIsQuote WRITE setActiveIsQuote NOTIFY activeIsQuoteChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty WRITE setIsEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(bool isTyping READ isTyping WRITE setIsTyping NOTIFY isTypingChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection WRITE setHasSelection NOTIFY hasSelectionChanged)
    Q_PROPERTY(bool isEditingAbstract READ isEditingAbstract WRITE setIsEditingAbstract NOTIFY isEditingAbstractChanged)
    Q_PROPERTY(bool isBlockSelected READ isBlockSelected WRITE setIsBlockSelected NOTIFY isBlockSelectedChanged)
    Q_PROPERTY(QString pendingCommentQuote READ pendingCommentQuote WRITE setPendingCommentQuote NOTIFY
            pendingCommentQuoteChanged)
    Q_PROPERTY(bool isFindPresented READ isFindPresented WRITE setIsFindPresented NOTIFY isFindPresentedChanged)
    Q_PROPERTY(QString findQuery READ findQuery WRITE setFindQuery NOTIFY findQueryChanged)
    Q_PROPERTY(int findCurrent READ findCurrent WRITE setFindCurrent NOTIFY findCurrentChanged)
    Q_PROPERTY(int findTotal READ findTotal WRITE setFindTotal NOTIFY findTotalChanged)

public:
    explicit EditorController(QObject* parent = nullptr);
    ~EditorController() override;

    // The editor that carries out commands and find; none at first. The
    // controller holds it weakly through `owner` (the editor's QObject).
    void attachEditor(EditorCommandTarget* editor, QObject* owner);
    // Detaches `editor` when it is the attached one.
    void detachEditor(const EditorCommandTarget* editor);
    bool hasEditor() const { return attachedEditor() != nullptr; }

    // The providers that extend this window's editor.
    EditorProviderRegistry& providers() { return *m_providers; }
    const EditorProviderRegistry& providers() const { return *m_providers; }
    // Whether a command of `kind` can be carried out now: an editor is
    // attached and the command's provider, when it needs one, is registered.
    bool canPerform(EditorCommandKind kind) const;

    // The variable names that the paper's code cells of the language assign,
    // each once, in text order; empty without an editor.
    QStringList variableNames(ComputeLanguage language) const;
    // Shows the window as edited; nothing without an editor.
    void markDocumentEdited() const;

    // The window's context for the editor.
    std::optional<QUrl> fileURL;
    QString documentTitle;

    // Sends a command to the editor; dropped without an editor. The editor
    // logs a warning for a command whose provider is missing (the chrome
    // shows such commands disabled, so one arriving is a fault of the sender).
    void send(const EditorCommand& command) const;

    // Asks the editor's find for the current query in `direction` (none:
    // search again from the selection) and stores the answer; 0 of 0 without
    // an editor.
    void navigateFind(std::optional<FindDirection> direction);
    // Replaces the selected match of the query (or, with `all`, every match
    // in the running text) with `replacement` through the editor and stores
    // the find's new answer; nothing without an editor.
    void replaceFind(const QString& replacement, bool all);
    // Hides the find bar, zeroes the counts and lets the editor clear its find
    // highlighting. The query stays for the next find.
    void dismissFind();

    // Observed properties.
    bool wantsImagePicker() const { return m_wantsImagePicker; }
    void setWantsImagePicker(bool value);
    bool wantsCitationPicker() const { return m_wantsCitationPicker; }
    void setWantsCitationPicker(bool value);
    InlineStyle activeStyles() const { return m_activeStyles; }
    void setActiveStyles(InlineStyle value);
    std::optional<int> activeHeadingLevel() const { return m_activeHeadingLevel; }
    void setActiveHeadingLevel(std::optional<int> value);
    std::optional<ListKind> activeListKind() const { return m_activeListKind; }
    void setActiveListKind(std::optional<ListKind> value);
    bool activeIsQuote() const { return m_activeIsQuote; }
    void setActiveIsQuote(bool value);
    bool isEmpty() const { return m_isEmpty; }
    void setIsEmpty(bool value);
    bool isTyping() const { return m_isTyping; }
    void setIsTyping(bool value);
    bool hasSelection() const { return m_hasSelection; }
    void setHasSelection(bool value);
    bool isEditingAbstract() const { return m_isEditingAbstract; }
    void setIsEditingAbstract(bool value);
    bool isBlockSelected() const { return m_isBlockSelected; }
    void setIsBlockSelected(bool value);
    std::optional<MarkdownRange> pendingCommentAnchor() const { return m_pendingCommentAnchor; }
    void setPendingCommentAnchor(std::optional<MarkdownRange> value);
    QString pendingCommentQuote() const { return m_pendingCommentQuote; }
    void setPendingCommentQuote(const QString& value);
    std::optional<CommentReveal> commentReveal() const { return m_commentReveal; }
    void setCommentReveal(std::optional<CommentReveal> value);
    bool isFindPresented() const { return m_isFindPresented; }
    void setIsFindPresented(bool value);
    QString findQuery() const { return m_findQuery; }
    void setFindQuery(const QString& value);
    int findCurrent() const { return m_findCurrent; }
    void setFindCurrent(int value);
    int findTotal() const { return m_findTotal; }
    void setFindTotal(int value);

Q_SIGNALS:
    void wantsImagePickerChanged();
    void wantsCitationPickerChanged();
    void activeStylesChanged();
    void activeHeadingLevelChanged();
    void activeListKindChanged();
    void activeIsQuoteChanged();
    void isEmptyChanged();
    void isTypingChanged();
    void hasSelectionChanged();
    void isEditingAbstractChanged();
    void isBlockSelectedChanged();
    void pendingCommentAnchorChanged();
    void pendingCommentQuoteChanged();
    void commentRevealChanged();
    void isFindPresentedChanged();
    void findQueryChanged();
    void findCurrentChanged();
    void findTotalChanged();
    // An editor attached or detached, or a provider came or went: what
    // canPerform() answers may have changed.
    void capabilitiesChanged();

private:
    EditorCommandTarget* attachedEditor() const;

    EditorProviderRegistry* m_providers;
    EditorCommandTarget* m_editor = nullptr;
    QPointer<QObject> m_editorOwner;
    bool m_wantsImagePicker = false;
    bool m_wantsCitationPicker = false;
    InlineStyle m_activeStyles;
    std::optional<int> m_activeHeadingLevel;
    std::optional<ListKind> m_activeListKind;
    bool m_activeIsQuote = false;
    bool m_isEmpty = true;
    bool m_isTyping = false;
    bool m_hasSelection = false;
    bool m_isEditingAbstract = false;
    bool m_isBlockSelected = false;
    std::optional<MarkdownRange> m_pendingCommentAnchor;
    QString m_pendingCommentQuote;
    std::optional<CommentReveal> m_commentReveal;
    bool m_isFindPresented = false;
    QString m_findQuery;
    int m_findCurrent = 0;
    int m_findTotal = 0;
};

} // namespace lumivarka

#pragma once

// InlineMathEditSession — one in-place edit of inline math, from the moment
// the formula editor opens under the caret or the chip until it closes.
//
// The formula editor is a code cell view in LaTeX mode used as a transient
// container: its attachment never enters the text. The session holds it,
// watches the application for clicks outside it and for Escape, decides how
// the edit ends and tells the client that started it:
//   - a click elsewhere commits the trimmed LaTeX only when it changed, is
//     not empty and renders; it never deletes;
//   - the container's done button commits any non-empty LaTeX (even
//     unchanged or invalid: the chip then shows it in a red pill); empty
//     LaTeX deletes an edited chip and inserts nothing;
//   - the container's delete button deletes an edited chip and cancels an
//     insertion;
//   - Escape cancels, and the key goes no further;
//   - in the formula editor Return (also with Ctrl) is the done button and
//     Shift+Return breaks the line; Up on its first line and Down on its
//     last leave it as a click elsewhere does. Ended by a key, the caret
//     stands after the chip.
// Opening a new edit while one is open first ends the open one as a click
// elsewhere would.
//
// A LaTeX text wrapped in one pair of dollar signs ("$x^2$", as a writer
// types inline math) is committed without them: the manuscript writes inline
// math between dollars, so a dollar inside the LaTeX would not come back.
//
// The object is reused for every edit of its editor. Main thread.

#include "editor/InlineMathSession.h"
#include "editor/PaperColumnTextView.h"
#include "elements/CodeBlockContainerView.h"
#include "richtext/TextStorage.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class QKeyEvent;

namespace lumivarka {

// What an edit does: change (or delete) the math chip at `range`, or insert
// new inline math at `location`.
struct MathEditKind {
    enum class Type { editChip, insertAt };
    Type type = Type::insertAt;
    TextRange range; // editChip: the chip's character
    QString latex; // editChip: the chip's LaTeX when the edit began
    bool isBlock = false; // editChip: a display equation
    int location = 0; // insertAt

    static MathEditKind editChip(TextRange range, const QString& latex, bool isBlock)
    {
        return MathEditKind{Type::editChip, range, latex, isBlock, 0};
    }
    static MathEditKind insertAt(int location) { return MathEditKind{Type::insertAt, {}, {}, false, location}; }
    bool isInsert() const { return type == Type::insertAt; }
};

// Who carries an edit's outcome out on the text.
class MathEditClient {
public:
    virtual ~MathEditClient() = default;
    virtual void commitMathEdit(const MathEditKind& kind, const QString& latex) = 0;
    virtual void deleteMathEdit(const MathEditKind& kind) = 0;
    virtual void cancelMathEdit(const MathEditKind& kind) = 0;
};

class InlineMathEditSession final : public QObject, public InlineMathSession {
    Q_OBJECT
public:
    explicit InlineMathEditSession(QObject* parent = nullptr);
    ~InlineMathEditSession() override;

    // Opens the formula editor in `textView` for `kind`, starting from
    // `initialLatex`, under `anchor` (viewport coordinates of the caret or
    // chip): at the column's left edge, 6 points below the anchor, as wide as
    // the column but at least 240 points; scrolled into view, or above the
    // anchor where the text cannot scroll that far (editorPlacement). The
    // client must outlive the edit.
    void begin(PaperColumnTextView* textView, const MathEditKind& kind, const QString& initialLatex,
        MathEditClient* client, QRect anchor);

    bool isActive() const { return m_container != nullptr; }
    CodeBlockContainerView* container() const { return m_container; }
    const std::optional<MathEditKind>& kind() const { return m_kind; }
    const QString& initialLatex() const { return m_initialLatex; }

    // The ends of an edit (see above); each does nothing while idle.
    void commit();
    void finishFromContainer();
    void deleteFromContainer();
    void cancel();
    // Tears the edit down and gives the text view the focus back.
    void end();

    // InlineMathSession: the transient attachment of the open editor.
    std::shared_ptr<TextAttachment> editedAttachment() const override;

    // The LaTeX a click elsewhere commits: the trimmed edited LaTeX when it
    // differs from the trimmed initial one, renders and is not empty.
    static std::optional<QString> changedLatex(const QString& initial, const QString& edited, bool renders);
    // The done button's outcome: the trimmed LaTeX; none when it is empty.
    static std::optional<QString> finishedLatex(const QString& edited);
    // Without one pair of wrapping dollar signs, when it has them.
    static QString withoutDollarDelimiters(const QString& latex);

    // Where the editor of `height` goes for `anchor`, in a viewport
    // `viewportHeight` tall whose text can scroll down by `scrollRoom` more:
    // 6 below the anchor, the text scrolled up by `scroll` so that all of it
    // shows (the anchor's line staying in view); where scrolling cannot do
    // that, above the anchor when it fits there; else below, scrolled as far
    // as the text goes.
    struct Placement {
        int top = 0; // in the viewport after the scroll
        int scroll = 0;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    static Placement editorPlacement(QRect anchor, int height, int viewportHeight, int scrollRoom);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void installEventMonitors();
    void removeEventMonitors();
    // A key for the formula editor's source; whether the session took it.
    bool handleSourceKey(const QKeyEvent& event);
    // After an edit ended by a key: an edited chip left selected gives way
    // to the caret after it.
    void placeCaretAfter(const MathEditKind& kind);

    QPointer<PaperColumnTextView> m_textView;
    QPointer<CodeBlockContainerView> m_container;
    std::optional<MathEditKind> m_kind;
    QString m_initialLatex;
    MathEditClient* m_client = nullptr;
    bool m_monitorsInstalled = false;
};

} // namespace lumivarka

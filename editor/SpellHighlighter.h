#pragma once

// Continuous spell checking of the editor's text: misspelt words get the
// spell-check wavy underline.
//
// Only prose is checked. Left alone are attachment characters (chips and
// block elements), runs with an element attribute (citation keys,
// cross-references, math, values, code cells; TextAttributes.h), inline code
// runs, links (anchor formats), tokens that are URLs or e-mail addresses
// ("https://…", "www.…", "name@host.org"), words written right after "@" (a
// citation key or mention typed out) and words with digits or underscores.
//
// The underline is a highlighter format: it lives in the block layouts, never
// in the document's own formats, so it is not saved, copied or undone. Like
// every QSyntaxHighlighter, applying it re-lays out the block, which the
// document reports as contentsChange(position, n, n) over unchanged text.
//
// A long text that arrives at once (a paper being opened, a large paste) is
// not checked in the same breath: the part the reader sees is checked first,
// the rest in short slices from the event loop, so that the first screen
// shows without waiting for the whole text. Typing is always checked at once.
//
// The highlighter is a child of its document. Main thread.

#include "editor/SpellChecker.h"

#include "richtext/TextStorage.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace lumivarka {

class SpellHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // A null checker, or one without a dictionary, underlines nothing.
    SpellHighlighter(QTextDocument* document, std::shared_ptr<const SpellChecker> checker);
    ~SpellHighlighter() override;

    // A new dictionary (the paper's language changed); checks the text again.
    void setSpellChecker(std::shared_ptr<const SpellChecker> checker);
    // A dictionary still loading (SpellChecker::shared): it is used once it
    // arrives, unless another one was set meanwhile.
    void setSpellChecker(const QFuture<std::shared_ptr<const SpellChecker>>& loading);
    bool isLoadingSpellChecker() const { return m_loading != nullptr; }
    const std::shared_ptr<const SpellChecker>& spellChecker() const { return m_checker; }

    // Switching off removes every underline; switching on checks the text again.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The characters the reader sees: text there still waiting to be
    // checked is checked now.
    void setVisibleRange(int from, int to);
    // Whether text is still waiting to be checked.
    bool isChecking() const { return m_pending.has_value(); }

    // The misspelt word a caret position touches (inside it, or right before
    // or after it), as a range of the document; none while checking is off,
    // without a dictionary, or where the checker knows the word.
    std::optional<TextRange> misspeltWordAt(int position) const;

    // The format laid over a misspelt word.
    static QTextCharFormat misspeltFormat();

    // From this many characters on, a text is checked in slices.
    static constexpr int sliceThreshold = 20'000;
    // A paragraph this long is checked a stretch at a time, in slices only,
    // and its underlines are laid on once it has been read through.
    static constexpr int longBlockCharacters = 20'000;

    // A stretch of a block's text, as offsets.
    struct Span {
        qsizetype start = 0;
        qsizetype end = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };

    // A long paragraph is read this many characters at a time (a stretch
    // runs on to the next white space, but never past twice this).
    static constexpr qsizetype stretchCharacters = 4'000;
    // The stretch of `block` read next from offset `from` on: it ends at white
    // space, or at a word boundary in text without any, or at the block's end.
    static Span stretchAfter(const QTextBlock& block, qsizetype from);

Q_SIGNALS:
    // The last waiting text has been checked.
    void checkingFinished();

protected:
    void highlightBlock(const QString& text) override;

private:
    // What the base class is re-highlighting, as the document reported it.
    struct Change {
        int position = 0;
        int removed = 0;
        int added = 0;
    };
    // The misspelt words of `block` after a change inside it: its
    // underlines from before away from the change, the stretch around it
    // checked again. None when the change is not one inside the block.
    std::optional<std::vector<Span>> misspeltWordsAfterChange(const QTextBlock& block, QStringView text) const;

    struct Pending {
        QTextCursor next; // the first block not yet checked
        QTextCursor end;
    };
    // How far the slices have read into a long block, and what they found;
    // begun again when the block changes.
    struct LongBlockProgress {
        int blockNumber = -1;
        int revision = -1;
        qsizetype checkedTo = 0;
        QList<QTextLayout::FormatRange> found;
    };
    // The underlines being laid on a block, which its re-highlight takes as
    // they are instead of checking the block again.
    struct Applying {
        int blockNumber = -1;
        QList<QTextLayout::FormatRange> ranges;
    };

    // The whitespace-separated stretch of `block` around `offset`, reaching
    // no further than a bounded distance from it.
    static Span stretchAround(const QTextBlock& block, qsizetype offset);
    void changeArriving(int position, int removed, int added);
    void changeDone(int position, int removed, int added);
    void checkAgain();
    void schedule(int from, int to);
    // Marks the blocks from `from` to `to` as waiting and starts the slices.
    void queue(int from, int to);
    void checkRange(int from, int to);
    void checkSlice();
    enum class CheckMode { now, afterLayout };
    // False when the block's underlines changed but must wait for its layout.
    bool checkBlock(const QTextBlock& block, CheckMode mode = CheckMode::now);
    enum class LongBlockStep { readOn, done, waitForLayout };
    // Reads the next stretch of a long block; lays the underlines on after the last.
    LongBlockStep checkStretchOf(const QTextBlock& block, CheckMode mode);
    void clearUnderlines();
    void setUnderlines(const QTextBlock& block, const QList<QTextLayout::FormatRange>& ranges);

    std::shared_ptr<const SpellChecker> m_checker;
    QPointer<QFutureWatcher<std::shared_ptr<const SpellChecker>>> m_loading;
    bool m_enabled = true;
    bool m_deferring = false; // a long change is being re-highlighted by the base
    bool m_checking = false; // inside our own re-highlight
    bool m_baseSkipsChange = false; // the base class does not hear the change arriving
    std::optional<Pending> m_pending;
    std::optional<LongBlockProgress> m_longBlock;
    std::optional<Applying> m_applying;
    std::optional<Change> m_change;
    int m_blockCount = -1; // as of the last change heard
    int m_visibleFrom = 0;
    int m_visibleTo = 0;
    QTimer m_slices;
    // The slices have waited for input since then (PaperDocumentLayout's
    // backgroundWait).
    QElapsedTimer m_heldForInput;
};

} // namespace lumivarka

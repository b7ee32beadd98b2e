#pragma once

// What the supplements list does with files, free of widgets: attaching the
// files the user dropped or picked, the label and facts a row shows, and
// opening a supplement's temporary copy, directly only for kinds that merely
// show content, otherwise in the file manager.
//
// The asking, telling and opening go through SupplementDesktop, so tests run
// them without dialogs or other programs. Main thread only.

#include "model/CitationStyle.h"
#include "model/Supplement.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka {

class PaperContent;

// The window's side of attaching and opening supplements.
class SupplementDesktop {
public:
    virtual ~SupplementDesktop() = default;
    // Whether to attach a file of `bytes` bytes (more than the size that is
    // attached without asking).
    virtual bool confirmAttachingLargeFile(const QString& fileName, qint64 bytes) = 0;
    virtual void showAlert(const QString& message, const QString& informativeText) = 0;
    // Opens the file with the desktop's default application.
    virtual void openFile(const QString& path) = 0;
    // Shows the file in the file manager.
    virtual void revealFile(const QString& path) = 0;
    // Shows the file in the desktop's previewer; where there is none, opens
    // it when `opensDirectly`, else shows it in the file manager.
    virtual void previewFile(const QString& path, bool opensDirectly)
    {
        if (opensDirectly)
            openFile(path);
        else
            revealFile(path);
    }
};

namespace supplements {

// Larger files are attached only after the user agreed.
inline constexpr qint64 largeFileBytes = 100'000'000;

// Attaches each file in order: files the user declined are skipped silently,
// unreadable ones (folders included) are skipped with a message. Nothing when
// all went in; otherwise the first message, with the count of the others.
std::optional<QString> attach(const QStringList& paths, PaperContent& paper, SupplementDesktop& desktop);

// The citation style's supplement prefix and the 1-based number: "S2", or "2"
// for styles without a prefix.
QString numberLabel(CitationStyle style, int number);

// "data.csv · CSV, 12.3 KB"; "README · 512 B" for a name without extension.
QString factsLine(const Supplement& supplement, const QLocale& locale);

// Only kinds that show content and run nothing open directly: PDF, images,
// audio and video, plain text and data (TXT, CSV, TSV, JSON, RTF, Markdown)
// and office documents. Everything else, scripts, programs, desktop entries
// and web pages in particular, is shown in the file manager instead.
bool canOpenDirectly(const Supplement& supplement);

// Opens or reveals a temporary copy of the supplement; when the copy cannot be
// made, an alert says so and why.
void openOrReveal(const Supplement& supplement, const PaperContent& paper, SupplementDesktop& desktop);

// Shows a temporary copy of the supplement in the desktop's previewer (Quick
// Look); the same alert when the copy cannot be made.
void preview(const Supplement& supplement, const PaperContent& paper, SupplementDesktop& desktop);

} // namespace supplements

} // namespace lumivarka

/*
 * Turns a flat list of relative paths into a short listing of a folder's top level and shows it as
 * labels. entries() splits the paths into top-level files and counted folders and sorts them with
 * naturalCompare; the constructor makes one row from each entry. The labels are filled once, so a
 * changed list of paths needs a new widget.
 */
#include "exportsheet/ExportFolderSummary.h"
#include "theme/SystemFonts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// The order of a file browser: case ignored, runs of digits compared by
// value, so "fig9" comes before "fig10". Qt's collator gives that only where
// ICU is built in; this does not depend on it.
int naturalCompare(QStringView a, QStringView b)
{
    // i and j advance separately, because two digit runs of equal value can differ in length.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            qsizetype jEnd = j;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            QStringView left = a.sliced(i, iEnd - i);
            QStringView right = b.sliced(j, jEnd - j);
            // Leading zeros are dropped but one digit is kept, so "007" equals "7" and "00" equals
            // "0".
            while (left.size() > 1 && left.front() == u'0')
                left = left.sliced(1);
            while (right.size() > 1 && right.front() == u'0')
                right = right.sliced(1);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare correctly as text. Nothing is converted to an integer, so a very long run
            // cannot overflow. "fig9" against "fig10" compares lengths 1 and 2 and puts "fig9"
            // first.
            if (left.size() != right.size())
                return left.size() < right.size() ? -1 : 1;
            if (const int order = left.compare(right); order != 0)
                return order;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // Compares what is left, not the total lengths: "a01" and "a1b" are both three long, but after
    // the equal runs 0 and 1 characters remain, so "a01" comes first.
    if (a.size() - i != b.size() - j)
        return (a.size() - i) < (b.size() - j) ? -1 : 1;
    return 0;
}

} // namespace

QList<ExportFolderSummary::Entry> ExportFolderSummary::entries(const QStringList& paths, const QString& primaryFile)
{
    QStringList files;
    QMap<QString, int> folders; // QMap orders by plain comparison of characters
    for (const QString& path : paths) {
        // Only the first part names the folder, so deeper files count towards their top-level
        // folder. "media/a.png" and "media/x/b.png" give one entry, "media/", with count 2.
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            ++folders[parts.first()];
        else
            files.append(path);
    }
    // The primary test comes before the name order, and two equal answers fall through to it,
    // which keeps the comparison consistent for the sort. Names that compare equal, such as "fig7"
    // and "fig07", keep their input order.
    std::stable_sort(files.begin(), files.end(), [&](const QString& a, const QString& b) {
        const bool aPrimary = a == primaryFile;
        const bool bPrimary = b == primaryFile;
        if (aPrimary != bPrimary)
            return aPrimary;
        return naturalCompare(a, b) < 0;
    });
    QList<Entry> result;
    for (const QString& file : files)
        result.append(Entry{file, false, 1});
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        result.append(Entry{it.key() + u'/', true, it.value()});
    return result;
}

QString ExportFolderSummary::heading(const QStringList& paths)
{
    return u"Saves a folder · %1 files"_s.arg(paths.size());
}

ExportFolderSummary::ExportFolderSummary(const QStringList& paths, const QString& primaryFile, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 14, 24, 14);
    column->setSpacing(8);
    auto* title = new QLabel(heading(paths), this);
    title->setFont(SystemFonts::systemFont(11, QFont::DemiBold));
    title->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title);

    const QFont mono = SystemFonts::monospacedSystemFont(11.5);
    for (const Entry& entry : entries(paths, primaryFile)) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 14, 4);
        layout->setSpacing(4);
        auto* symbol = new QLabel(entry.isFolder ? u"▸"_s : u"•"_s, row);
        symbol->setEnabled(false);
        layout->addWidget(symbol);
        auto* name = new QLabel(entry.name, row);
        QFont nameFont = mono;
        // An exact comparison, case included; if no entry matches, no row is marked.
        const bool isPrimary = entry.name == primaryFile;
        if (isPrimary) {
            nameFont.setWeight(QFont::DemiBold);
            row->setToolTip(u"Shown below"_s);
        } else {
            name->setForegroundRole(QPalette::PlaceholderText);
        }
        name->setFont(nameFont);
        layout->addWidget(name);
        if (entry.isFolder) {
            auto* count = new QLabel(QString::number(entry.count), row);
            count->setFont(mono);
            count->setEnabled(false);
            layout->addWidget(count);
        }
        layout->addStretch(1);
        column->addWidget(row);
    }
}

} // namespace lumivarka

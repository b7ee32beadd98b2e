#include "app/PaperFolderIcon.h"

#include "document/PackageFormat.h"
#include "pdfpage/FirstPdfPage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace lumivarka::paperFolderIcon {

using namespace Qt::StringLiterals;

namespace {

// File managers draw folder pictures at up to 256 pixels.
constexpr int iconSide = 256;
constexpr int gioTimeoutMs = 5000;

QImage sheetPicture(const QImage& page)
{
    QImage picture(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    const double margin = iconSide * 0.06;
    QSizeF fitted = QSizeF(page.size()).scaled(iconSide - 2 * margin, iconSide - 2 * margin, Qt::KeepAspectRatio);
    const QRectF sheet(
        (iconSide - fitted.width()) / 2, (iconSide - fitted.height()) / 2, fitted.width(), fitted.height());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(sheet.translated(0, margin * 0.25), QColor(0, 0, 0, 40));
    painter.fillRect(sheet, Qt::white);
    painter.drawImage(sheet, page);
    painter.setPen(QPen(QColor(0, 0, 0, 31), 1));
    painter.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
    return picture;
}

// A file that already holds `bytes` is left as it is: rewriting it would
// give it a new modification time (and a new inode), which sync clients and
// the package's own change watch take for a change, on every save.
std::expected<void, QString> writeFileIfChanged(const QString& path, const QByteArray& bytes)
{
    if (QFile old(path); old.open(QIODevice::ReadOnly) && old.size() == bytes.size() && old.readAll() == bytes)
        return {};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(u"%1: %2"_s.arg(path, file.errorString()));
    return {};
}

// GIO keeps metadata in a daemon on the session bus; without a bus `gio`
// would only fail, or try to start one.
bool hasSessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + u"/bus"_s);
}

bool setGioCustomIcon(const QString& packagePath, const QString& iconPath)
{
    const QString gio = QStandardPaths::findExecutable(u"gio"_s);
    if (gio.isEmpty() || !hasSessionBus())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(gio,
        {u"set"_s, packagePath, u"metadata::custom-icon"_s,
            QUrl::fromLocalFile(iconPath).toString(QUrl::FullyEncoded)});
    if (!process.waitForFinished(gioTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The Icon= value of the Desktop Entry group, or an empty text.
QString desktopEntryIcon(const QByteArray& entry)
{
    bool inGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.startsWith("Icon") && line.mid(4).trimmed().startsWith('='))
            return QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed());
    }
    return {};
}

} // namespace

QByteArray desktopEntryWithIcon(const QByteArray& existing, const QString& iconPath)
{
    const QByteArray iconLine = "Icon=" + iconPath.toUtf8();
    QList<QByteArray> lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype group = -1;
    qsizetype groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.startsWith('[')) {
            if (group >= 0) {
                groupEnd = i;
                break;
            }
            if (line == "[Desktop Entry]")
                group = i;
        }
    }
    if (group < 0) {
        lines.prepend(iconLine);
        lines.prepend("[Desktop Entry]");
        if (lines.size() > 2)
            lines.insert(2, QByteArray());
    } else {
        bool replaced = false;
        for (qsizetype i = group + 1; i < groupEnd; ++i) {
            if (lines[i].trimmed().startsWith("Icon=") || lines[i].trimmed().startsWith("Icon ")) {
                lines[i] = iconLine;
                replaced = true;
            }
        }
        if (!replaced)
            lines.insert(group + 1, iconLine);
    }
    return lines.join('\n') + '\n';
}

QString iconPathFor(const QString& iconsFolder, const QString& packagePath)
{
    const QByteArray key = QFileInfo(packagePath).absoluteFilePath().toUtf8();
    return QDir(iconsFolder)
        .filePath(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32))
            + u".png"_s);
}

QString defaultIconsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Lumivarka/paper-icons"_s;
}

std::expected<Outcome, QString> apply(const QString& packagePath, const QString& iconsFolder)
{
    QFile pdf(QDir(packagePath).filePath(packageMembers::quickLook + u'/' + packageMembers::previewPDF));
    if (!pdf.exists())
        return Outcome::noPreview;
    if (!pdf.open(QIODevice::ReadOnly))
        return std::unexpected(u"%1: %2"_s.arg(pdf.fileName(), pdf.errorString()));
    const auto page
        = renderFirstPdfPage(pdf.readAll(), [](QSizeF points) { return boundedPdfPagePixels(points, 2.0, iconSide); });
    if (!page)
        return std::unexpected(u"The preview of %1 does not draw."_s.arg(packagePath));

    if (!QDir().mkpath(iconsFolder))
        return std::unexpected(u"%1 cannot be made."_s.arg(iconsFolder));
    const QString iconPath = iconPathFor(iconsFolder, packagePath);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        sheetPicture(page->image).save(&buffer, "PNG");
    }
    if (auto written = writeFileIfChanged(iconPath, png); !written)
        return std::unexpected(written.error());

    // A .directory the user's file manager wrote keeps its other lines. A
    // picture that is not one of ours stays: the user chose it, or the file
    // came from another machine through a sync client, where it names that
    // machine's picture. Putting ours over it would send the file back and
    // forth between the machines with every save, and two saves at once
    // would leave conflict copies of it in the package.
    const QString entryPath = QDir(packagePath).filePath(desktopEntryName);
    QByteArray existing;
    if (QFile old(entryPath); old.open(QIODevice::ReadOnly))
        existing = old.read(64 * 1024);
    const QString icon = desktopEntryIcon(existing);
    const bool isOwn
        = QDir::isAbsolutePath(icon) && QFileInfo(icon).absolutePath() == QFileInfo(iconPath).absolutePath();
    if (icon.isEmpty() || isOwn) {
        if (auto written = writeFileIfChanged(entryPath, desktopEntryWithIcon(existing, iconPath)); !written)
            return std::unexpected(written.error());
    }

    return setGioCustomIcon(packagePath, iconPath) ? Outcome::applied : Outcome::appliedWithoutGio;
}

} // namespace lumivarka::paperFolderIcon

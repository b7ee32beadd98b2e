#include "app/PackageOpenDialog.h"

#include "document/PaperPaths.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Shows packages as documents: a document's icon, and their kind for a type.
class PackageIcons final : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir() && paperPaths::isPackagePath(info.fileName()))
            return QIcon::fromTheme(u"application-x-lumivarka-paper"_s,
                QIcon::fromTheme(u"x-office-document"_s, QApplication::style()->standardIcon(QStyle::SP_FileIcon)));
        return QFileIconProvider::icon(info);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir() && paperPaths::isPackagePath(info.fileName()))
            return u"Lumivarka Paper"_s;
        return QFileIconProvider::type(info);
    }
};

} // namespace

PackageOpenDialog::PackageOpenDialog(QWidget* parent, const QString& folder)
    : QFileDialog(parent, u"Open"_s)
    , m_icons(std::make_unique<PackageIcons>())
{
    // The platform's own dialog cannot be told that some folders are
    // documents.
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(m_icons.get());
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setNameFilter(u"Lumivarka Paper (*.%1)"_s.arg(paperPaths::packageExtension));
    setDirectory(folder);
    // A double-click enters a folder before anything else is asked: entering
    // a package goes back out and opens it instead.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& path) {
        if (!paperPaths::isPackagePath(path))
            return;
        setDirectory(QFileInfo(QDir::cleanPath(path)).absolutePath());
        choose({QDir::cleanPath(path)});
    });
}

PackageOpenDialog::~PackageOpenDialog() = default;

void PackageOpenDialog::accept()
{
    QStringList papers;
    for (const QString& path : selectedFiles()) {
        const QString package = paperPaths::packagePathFor(path);
        if (paperPaths::isPackagePath(package)) {
            if (!papers.contains(package))
                papers.append(package);
        } else if (QFileInfo(path).isDir()) {
            // An ordinary folder: the dialog goes into it.
            QFileDialog::accept();
            return;
        } else {
            // Opening says why it is no paper.
            papers.append(path);
        }
    }
    if (papers.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    choose(papers);
}

void PackageOpenDialog::choose(const QStringList& papers)
{
    if (m_isChoosing)
        return;
    m_isChoosing = true;
    m_chosen = papers;
    QDialog::done(QDialog::Accepted);
}

} // namespace lumivarka

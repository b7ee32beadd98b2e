/*
 * Opens the source of a citation by a chain of fallbacks. It asks the client for the item, picks a
 * PDF attachment from the answer, asks where that file lies and hands it to the desktop. Where a
 * step yields no usable PDF, the item's select link is opened instead, except that an invalid key
 * or a missing item is reported at once.
 */
#include "references/ZoteroSourceOpener.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString invalidLinkMessage = u"This citation's Zotero link isn't valid."_s;
const QString missingItemMessage = u"This work isn't in the Zotero library on this computer."_s;
const QString notOpenedMessage = u"Zotero couldn't be opened."_s;

} // namespace

ZoteroSourceOpener::ZoteroSourceOpener(ZoteroClient client, ZoteroDesktop& desktop)
    : m_client(std::move(client))
    , m_desktop(&desktop)
{
}

std::optional<QUrl> ZoteroSourceOpener::selectURL(const ReferenceSource& source)
{
    // The key is checked before it is put into the link text; without a valid one no link is
    // built.
    if (!zotero::isItemKey(source.itemKey))
        return std::nullopt;
    const QString library = source.library.kind == ZoteroLibraryRef::Kind::group
        ? u"groups/"_s + QString::number(source.library.id)
        : u"library"_s;
    return QUrl(u"zotero://select/"_s + library + u"/items/"_s + source.itemKey, QUrl::StrictMode);
}

bool ZoteroSourceOpener::isPDFFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    if (QFileInfo(path).suffix().toLower() != u"pdf")
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than five bytes yields a shorter array, which compares unequal.
    return file.read(5) == "%PDF-";
}

void ZoteroSourceOpener::openLinkedItem(const ReferenceSource& source, QObject* context, Done done) const
{
    const std::optional<QUrl> select = selectURL(source);
    if (!select) {
        // Deferred so that `done` never runs inside this call. Without a context the application
        // object carries the timer.
        QTimer::singleShot(0, context ? context : QCoreApplication::instance(), [done] { done(invalidLinkMessage); });
        return;
    }
    // The callbacks capture copies of locals and call only the static isPDFFile, so they hold no
    // `this`. The opener may be destroyed while a request runs; the desktop may not.
    ZoteroDesktop* desktop = m_desktop;
    // After a failed request: show the item in Zotero if that opens, else say
    // why the request failed.
    const auto selectAfterFailure = [desktop, select](const ZoteroError& error) -> std::optional<QString> {
        if (desktop->openUrl(*select))
            return std::nullopt;
        return error.description();
    };
    const auto selectOrComplain = [desktop, select]() -> std::optional<QString> {
        if (desktop->openUrl(*select))
            return std::nullopt;
        return notOpenedMessage;
    };

    const ZoteroClient client = m_client;
    const ZoteroLibraryRef library = source.library;
    // The second request is sent later, from inside the first answer, so the context is held
    // through a guarded pointer instead of a raw one.
    const QPointer<QObject> guard(context);
    m_client.itemData(source.itemKey, library, context, [=](const ZoteroClient::DataResult& item) {
        if (!item) {
            // A 404 means the library has no such item, so the select link is not tried.
            if (item.error().kind() == ZoteroError::Kind::http && item.error().status() == 404)
                done(missingItemMessage);
            else
                done(selectAfterFailure(item.error()));
            return;
        }
        const std::optional<QString> attachment = zotero::pdfAttachmentKeyInItemJson(*item);
        if (!attachment || !zotero::isItemKey(*attachment)) {
            done(selectOrComplain());
            return;
        }
        client.attachmentFileURL(
            *attachment, library, guard.data(), [=](const std::expected<std::optional<QUrl>, ZoteroError>& file) {
                if (!file) {
                    done(selectAfterFailure(file.error()));
                    return;
                }
                // The order matters: no URL, a file that is no PDF, or a PDF the desktop can't
                // open each fall through to the select link.
                if (*file && isPDFFile(**file) && desktop->openUrl(**file)) {
                    done(std::nullopt);
                    return;
                }
                done(selectOrComplain());
            });
    });
}

} // namespace lumivarka

#pragma once

// ZoteroSourceOpener — opens the Zotero item a bibliography entry is linked
// to: the item's PDF when Zotero has the file on this machine, otherwise the
// item selected in the Zotero application. The answer is no message when
// something was opened, else the message the caller shows. Main thread.

#include "model/ReferenceSource.h"
#include "references/ZoteroClient.h"
#include "references/ZoteroDesktop.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace lumivarka {

class ZoteroSourceOpener {
public:
    using Done = std::function<void(std::optional<QString>)>;

    // The desktop must outlive every call still answering.
    ZoteroSourceOpener(ZoteroClient client, ZoteroDesktop& desktop);

    // Answers once, from the event loop; the answer is dropped when
    // `context` is gone.
    void openLinkedItem(const ReferenceSource& source, QObject* context, Done done) const;

    // "zotero://select/library/items/KEY" for the user's library,
    // "zotero://select/groups/ID/items/KEY" for a group. Nothing for a key
    // that is no item key, so the link never carries anything else.
    static std::optional<QUrl> selectURL(const ReferenceSource& source);
    // A local file named .pdf (in any case) that begins with "%PDF-".
    static bool isPDFFile(const QUrl& url);

private:
    ZoteroClient m_client;
    ZoteroDesktop* m_desktop;
};

} // namespace lumivarka

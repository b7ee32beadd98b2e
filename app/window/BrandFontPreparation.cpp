#include "app/window/BrandFontPreparation.h"

#include "app/EditorView.h"
#include "brands/BrandFontLibrary.h"
#include "document/PaperDocument.h"

#include <QDir>
#include <QEvent>
#include <QFile>

#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

bool hasOrigin(const QString& path)
{
    return ::getxattr(QFile::encodeName(path).constData(), "user.xdg.origin.url", nullptr, 0) >= 0;
}

// Lives as a child of the view; prepares on the first show and on every new
// brand digest after it.
class BrandFontFollower final : public QObject {
public:
    explicit BrandFontFollower(EditorView* view)
        : QObject(view)
        , m_view(view)
        , m_watched(view)
    {
        view->installEventFilter(this);
        connect(view->document(), &PaperContent::settingsChanged, this, [this] {
            if (m_shown && currentDigest() != m_digest)
                prepare();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events also arrive while the view is being destroyed: compare plain
        // object pointers and touch the view only on its first show.
        if (event->type() == QEvent::Show && !m_shown && watched == m_watched) {
            m_shown = true;
            prepare();
        }
        return false;
    }

private:
    std::optional<QString> currentDigest() const
    {
        const std::optional<DocumentBrand>& brand = m_view->document()->settings().brand;
        return brand ? std::optional(brand->digest) : std::nullopt;
    }

    void prepare()
    {
        static const OriginFileTrust trust;
        m_digest = currentDigest();
        prepareBrandFonts(*m_view->document(), m_view->filePath(), trust, BrandFontLibrary::shared());
    }

    EditorView* m_view; // our parent, so it outlives us
    QObject* m_watched;
    bool m_shown = false;
    std::optional<QString> m_digest;
};

} // namespace

bool OriginFileTrust::isTrusted(const std::optional<QString>& filePath, const QUuid&) const
{
    if (!filePath)
        return true;
    return !hasOrigin(*filePath) && !hasOrigin(QDir(*filePath).filePath(u"manuscript.md"_s));
}

void prepareBrandFonts(const PaperContent& paper, const std::optional<QString>& filePath, const PaperFileTrust& trust,
    BrandFontLibrary& library)
{
    const std::optional<DocumentBrand>& brand = paper.settings().brand;
    if (!brand)
        return;
    const std::optional<BrandBundle> files = paper.currentBrandFiles();
    if (!files)
        return;
    library.register_(files->files, brand->digest, trust.isTrusted(filePath, paper.settings().id));
}

void followBrandFonts(EditorView* view)
{
    new BrandFontFollower(view);
}

} // namespace lumivarka

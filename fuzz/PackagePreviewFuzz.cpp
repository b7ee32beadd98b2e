// Fuzzes what the thumbnailer and the preview tool make of a received
// package's bytes: the text preview page built from manuscript.md and the
// title in settings.json, and the thumbnail laid out from that page. Neither
// may crash or hang, and no text of the package may reach the page as markup:
// the only tags in the page are the preview's own.
//
// The input is the settings' length in two bytes, the settings, then the
// manuscript (cut at the tools' read limit, as they cut it).

#include "quicklook/PageThumbnail.h"
#include "quicklook/TextPreview.h"

#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace lumivarka::quicklook;
using namespace Qt::StringLiterals;

namespace {

void fail(const char* what, const QByteArray& page)
{
    std::fprintf(stderr, "%s:\n%s\n", what, page.left(4000).constData());
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t settingsSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const QByteArray settings(reinterpret_cast<const char*>(data + 2), qsizetype(settingsSize));
    const QByteArray manuscript(reinterpret_cast<const char*>(data + 2 + settingsSize),
        qsizetype(std::min<std::size_t>(size - 2 - settingsSize, textPreviewReadLimit)));

    const QString title = previewTitleFromSettings(settings);
    if (title != title.trimmed())
        fail("An untrimmed title", title.toUtf8());
    const QByteArray page = textPreviewPage(manuscript, title);
    const QString pageText = QString::fromUtf8(page);
    if (pageText.toUtf8() != page)
        fail("The page is not UTF-8", page);

    // The page's own tags, and nothing else that opens one.
    static const QStringList ownTags{u"<!doctype html>"_s, u"<html>"_s, u"</html>"_s, u"<head>"_s, u"</head>"_s,
        u"<meta charset=\"utf-8\">"_s, u"<title>"_s, u"</title>"_s, u"<style>"_s, u"</style>"_s, u"<body>"_s,
        u"</body>"_s, u"<p>"_s, u"<p class=\"note\">"_s, u"</p>"_s, u"<pre>"_s, u"</pre>"_s, u"<h1>"_s, u"</h1>"_s,
        u"<h2>"_s, u"</h2>"_s, u"<h3>"_s, u"</h3>"_s, u"<h4>"_s, u"</h4>"_s};
    qsizetype tags = 0;
    for (qsizetype at = pageText.indexOf(u'<'); at >= 0; at = pageText.indexOf(u'<', at + 1)) {
        ++tags;
        const QStringView rest = QStringView(pageText).sliced(at);
        if (std::none_of(ownTags.begin(), ownTags.end(), [&](const QString& tag) { return rest.startsWith(tag); }))
            fail("The package's text reached the page as markup", page);
    }
    if (pageText.count(u'>') != tags)
        fail("A stray \">\" in the page", page);

    // The thumbnail lays the page out at a small size. The layout is Qt's,
    // which the fuzzer does not see into, and costs a hundred times the page:
    // one input in sixteen, and none grown past a few kilobytes, is enough.
    if (size % 16 == 0 && manuscript.size() <= 16 * 1024 && htmlThumbnail(pageText, 48).isNull())
        fail("The text preview gave no thumbnail", page);
    return 0;
}

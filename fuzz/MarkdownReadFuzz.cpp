// Fuzzes reading Markdown into the editor's text and writing it back: reading
// must never crash, hang or recurse without bound, and the Markdown the writer
// settles: read again and written again, it comes back unchanged, so that
// opening and saving a paper again and again stops changing it.
//
// The check starts from the second writing: the first one can still drop
// what the second reading reads differently (an empty line in a code block
// is an empty paragraph once, and a blank line between paragraphs after).
//
// The input is the manuscript's bytes as UTF-8 (invalid sequences decode to
// replacement characters, as when a paper is opened). Inputs are clipped to
// 64 KiB: a longer one only takes longer.

#include "FuzzManuscript.h"

#include "richtext/MarkdownRichText.h"

#include <QString>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

using namespace lumivarka;

namespace {

QString readAndWrite(const QString& markdown)
{
    const std::unique_ptr<QTextDocument> document
        = MarkdownRichText::attributedString(markdown, PaperTheme::standard(), {}, {}, {}, {});
    return MarkdownRichText::markdown(*document);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString markdown = fuzz::manuscript(data, size);
    const QString first = readAndWrite(markdown);
    const QString written = readAndWrite(first);
    const QString again = readAndWrite(written);
    if (again != written) {
        std::fprintf(stderr, "Written once:\n%s\n---\nWritten again:\n%s\n", qPrintable(written), qPrintable(again));
        __builtin_trap();
    }
    return 0;
}

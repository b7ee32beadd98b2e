// Fuzzes the BibTeX reader from arbitrary bytes (decoded as UTF-8, as a .bib
// file is): it must never crash, hang or recurse without bound, every
// reference it gives has a key, and the author names of each split and
// cite. Inputs are clipped to 64 KiB: a longer one only
// takes longer.

#include "model/AuthorNames.h"
#include "references/BibTeXReader.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace lumivarka;

namespace {

constexpr std::size_t maxInput = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > maxInput)
        size = maxInput;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const Reference& reference : BibTeXReader::references(text)) {
        if (reference.key.isEmpty())
            __builtin_trap();
        (void)CitationFormatter::authorLabel(reference.author);
    }
    return 0;
}

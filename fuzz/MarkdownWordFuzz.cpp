// Fuzzes rendering a manuscript's Markdown as the body of a Word document: it
// must never crash, hang or recurse without bound, and what it writes must be
// well-formed XML in the document's namespaces (Word refuses a file with one
// bad character or tag in it).
//
// The input is the manuscript's bytes as UTF-8 (invalid sequences decode to
// replacement characters); inputs are clipped to 64 KiB.

#include "FuzzManuscript.h"

#include "export/docx/WordML.h"
#include "export/docx/WordPackage.h"
#include "export/docx/WordRenderer.h"
#include "manuscript/ProtectedSpans.h"

#include <QString>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>
#include <cstdio>

using namespace lumivarka;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString markdown = fuzz::manuscript(data, size);
    markdown::ParseOptions options;
    options.sourcePositions = false;
    options.smartPunctuation = false;
    const auto document = internal::parseProtected(markdown, options);
    if (!document)
        return 0;
    docx::WordPackage package;
    docx::WordRenderer::Inputs inputs;
    inputs.headingOffset = docx::WordRenderer::headingOffset(*document, inputs.title);
    docx::WordRenderer renderer(inputs, package);
    const QString body = renderer.render(*document);

    const QString xml = QStringLiteral("<w:document") + docx::WordML::bodyNamespaces() + QStringLiteral("><w:body>")
        + body + QStringLiteral("</w:body></w:document>");
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        std::fprintf(stderr, "Not well-formed (%s at line %lld, column %lld):\n%s\n", qPrintable(reader.errorString()),
            reader.lineNumber(), reader.columnNumber(), qPrintable(body));
        __builtin_trap();
    }
    return 0;
}

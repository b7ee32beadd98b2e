#pragma once

// Making a paper's brand fonts known before the window or its exports need
// them: the brand's faces are looked up once per brand digest, and its own
// font files are added to the font database only when the paper's files may
// be trusted (a paper received from elsewhere must be trusted first, as for
// running its code).

#include <QString>
#include <QUuid>

#include <optional>

namespace lumivarka {

class BrandFontLibrary;
class EditorView;
class PaperContent;

// Whether a paper's own files may be used, the same decision as for running
// its code.
class PaperFileTrust {
public:
    virtual ~PaperFileTrust() = default;
    // `filePath`: the package, none for a paper never saved; `documentID`:
    // the paper's settings id.
    virtual bool isTrusted(const std::optional<QString>& filePath, const QUuid& documentID) const = 0;
};

// A paper is trusted unless its package or its manuscript carries the origin
// attribute that downloads get (user.xdg.origin.url). The user's later grant
// for such a paper belongs to the code-trust store, which answers through
// this same interface once it exists.
class OriginFileTrust final : public PaperFileTrust {
public:
    bool isTrusted(const std::optional<QString>& filePath, const QUuid& documentID) const override;
};

// Without a brand, or without the brand's files in the paper, nothing.
// Otherwise asks `library` for the brand's faces, registering the brand's own
// font files when `trust` allows. Main thread.
void prepareBrandFonts(const PaperContent& paper, const std::optional<QString>& filePath, const PaperFileTrust& trust,
    BrandFontLibrary& library);

// Prepares the view's paper's brand fonts when the view is first shown and
// whenever the digest of the paper's brand changes afterwards, for as long as
// the view lives.
void followBrandFonts(EditorView* view);

} // namespace lumivarka

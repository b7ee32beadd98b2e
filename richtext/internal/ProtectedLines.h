#pragma once

// Where the lines the parser reads stand in the manuscript. The pre-pass
// (export/ProtectedSpans.h) turns a formula that goes on over the lines of
// its paragraph into one payload on one line, so the parser's line numbers
// run behind the manuscript's after it; text the editor keeps as it stands
// is cut from the manuscript by its lines.

#include <QByteArrayView>
#include <QList>
#include <QStringView>

#include <optional>
#include <utility>

namespace lumivarka::internal {

class ProtectedLines {
public:
    // The lines of `protectedUtf8`, the pre-pass's output for `markdown`;
    // nothing when it does not follow the manuscript as the pre-pass writes.
    static std::optional<ProtectedLines> map(QStringView markdown, QByteArrayView protectedUtf8);

    // The manuscript's lines (from 1) that the parsed lines `first` to `last`
    // (from 1) stand on.
    std::pair<int, int> manuscriptLines(int first, int last) const;

private:
    QList<int> m_starts; // the manuscript line each parsed line begins on, from 1
    int m_manuscriptLineCount = 0;
};

} // namespace lumivarka::internal

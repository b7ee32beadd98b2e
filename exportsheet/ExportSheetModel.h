#pragma once

// ExportSheetModel — everything the export sheet knows and does, without a
// widget: the chosen format, the render shown and the one pending, figure
// pre-rendering, the linked data of a Quarto export, the warnings and counts,
// and the hand-off of exactly one payload per showing.
//
// Renders are coalesced: a change asks for one 0.2 s after the last of a
// burst. Every format renders in memory on a worker (disposableWork, which
// the program's end does not wait for) while the sheet stays responsive;
// nothing reaches the disk before the payload is handed over. Whatever runs,
// only the newest render's result is shown: a result of an older request, or
// one that arrives after close(), is dropped. The same holds for linked data
// reads: only the latest applies.
//
// The sheet writes the paper's settings through editSettings(), which emits
// settingsEdited() at once; the host writes them into the paper and hands
// changes made elsewhere back with setSettings(). The manuscript and files are
// fixed for the model's life.
//
// Main thread.

#include "brands/BrandDefinition.h"
#include "exportsheet/ExportFigureRenderer.h"
#include "exportsheet/ExportFormat.h"
#include "exportsheet/ExportRendering.h"
#include "manuscript/ExportValidator.h"
#include "model/LengthCount.h"
#include "model/PaperSettings.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace lumivarka {

class ExportSheetModel final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        PaperSettings settings;
        QString manuscript;
        QMap<QString, QByteArray> media;
        QMap<QString, QByteArray> supplementFiles;
        QString documentTitle;
        QList<BrandDefinition::NamedColor> brandColors;
        std::optional<QString> brandFontNotice;
        // The last format this window exported to ("pdf" when none).
        QString storedFormat;
        bool showsLengthCounts = true;
    };

    // `figureRenderer`, when given, must outlive the model.
    ExportSheetModel(Inputs inputs, ExportFigureRenderer* figureRenderer, QObject* parent = nullptr);
    ~ExportSheetModel() override;

    // The work done each time the sheet is shown: the stored format, figure
    // pre-rendering, the first render, warnings, counts and linked data.
    void start();
    // The sheet went away: the pending render, a running one and figure
    // pre-rendering are cancelled; nothing more is handed over.
    void close();

    const Inputs& inputs() const { return m_inputs; }
    const PaperSettings& settings() const { return m_inputs.settings; }
    void setSettings(const PaperSettings& settings);
    // Writes one change into the paper's settings at once.
    void editSettings(const std::function<void(PaperSettings&)>& change);

    ExportFormat format() const { return m_format; }
    void setFormat(ExportFormat format);
    ExportFamily family() const { return exportFormats::family(m_format); }
    void setFamily(ExportFamily family) { setFormat(exportFormats::format(family, m_format)); }

    bool showsMore() const { return m_showsMore; }
    void setShowsMore(bool shows);
    bool includesLinkedData() const { return m_includesLinkedData; }
    void setIncludesLinkedData(bool includes);

    const std::optional<Rendered>& rendered() const { return m_rendered; }
    bool isRendering() const { return m_rendering; }
    bool isRenderingFigures() const { return m_isRenderingFigures; }
    bool exportWhenRendered() const { return m_exportWhenRendered; }
    bool hasLibraryFigures() const { return m_hasLibraryFigures; }
    // What the sheet shows of the manuscript itself (warnings, the length,
    // whether it has figures or tables, the languages of its abstracts) is
    // read off the main thread when the sheet starts; until then the
    // accessors below answer as for an empty paper and the count is not shown.
    bool hasReadManuscript() const { return m_facts.has_value(); }
    bool hasFiguresOrTables() const { return m_facts && m_facts->hasFiguresOrTables; }
    const QList<ExportWarning>& warnings() const;
    const LengthCount& bodyCount() const;
    // In manuscript order.
    const QList<DocumentLanguage>& abstractLanguages() const;
    const QStringList& unresolvedLinkedFiles() const { return m_unresolvedLinkedFiles; }
    const QMap<QString, QByteArray>& linkedFiles() const { return m_linkedFiles; }
    const FigureVariantMap& figureVariants() const { return m_figureVariants; }

    QString statusText() const;
    QString figureProgressText() const;
    QString exportButtonTitle() const;
    bool canPressExport() const;

    // The export button: hands the shown render over, or waits for the
    // pending one and hands that over.
    void exportNow();

    // Renders the chosen format now (see the header comment for the worker).
    void renderNow();
    void scheduleRender();
    void startFigureRendering();
    void reloadLinkedData();

    static constexpr int renderDelayMs = 200;

Q_SIGNALS:
    // Any state a view shows changed.
    void changed();
    void settingsEdited(const PaperSettings& settings);
    // The chosen format changed; the host keeps it for the next showing.
    void formatStored(const QString& rawValue);
    // The one file of this showing; dismissRequested() follows.
    void exported(const ExportPayload& payload);
    void dismissRequested();

private:
    struct ManuscriptFacts {
        QList<ExportWarning> warnings;
        LengthCount bodyCount;
        bool hasFiguresOrTables = false;
        QList<DocumentLanguage> abstractLanguages;
    };
    static ManuscriptFacts readManuscript(const Inputs& inputs);
    void startReadingManuscript();

    RenderRequest renderRequest() const;
    void applyRendered(quint64 generation, Rendered rendered);
    void completeExport();
    void settingsDidChange(const PaperSettings& before);

    Inputs m_inputs;
    ExportFigureRenderer* m_figureRenderer = nullptr;
    ExportFormat m_format = ExportFormat::pdf;
    bool m_started = false;
    bool m_closed = false;
    bool m_handedOver = false;
    bool m_showsMore = false;
    bool m_includesLinkedData = true;
    std::optional<ManuscriptFacts> m_facts;
    quint64 m_factsGeneration = 0;
    FigureVariantMap m_figureVariants;
    bool m_hasLibraryFigures = false;
    bool m_isRenderingFigures = false;
    std::optional<std::pair<int, int>> m_figureProgress;
    quint64 m_figureGeneration = 0;
    std::optional<Rendered> m_rendered;
    bool m_rendering = false;
    quint64 m_renderGeneration = 0;
    QTimer m_renderTimer;
    QMap<QString, QByteArray> m_linkedFiles;
    QStringList m_unresolvedLinkedFiles;
    quint64 m_linkedGeneration = 0;
    bool m_exportWhenRendered = false;
};

} // namespace lumivarka

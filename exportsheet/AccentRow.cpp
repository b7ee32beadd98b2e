/*
 * Builds two form rows, one for the accent colour and one for the light or dark scheme, and turns
 * clicks into edits of the export sheet's settings. The accent lives in two optional fields, a
 * named accent and a custom hex; each edit that sets one clears the other, so a new way to choose
 * a colour has to do the same. Both constructors read the settings once to decide what appears
 * selected. The model is held by reference and must outlive the accent row.
 */
#include "exportsheet/AccentRow.h"
#include "theme/SystemFonts.h"

#include "exportsheet/AccentDot.h"
#include "exportsheet/ExportSheetModel.h"
#include "exportsheet/HexColor.h"
#include "formkit/CapsuleSegmentedControl.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Constructing the layout with the row installs it there, so the row owns it and must not have a
// layout yet. The stretch after the title pushes whatever the caller adds next to the right edge.
QHBoxLayout* rowLayout(QWidget* row, const QString& label)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(8);
    auto* title = new QLabel(label, row);
    title->setFont(SystemFonts::systemFont(13));
    title->setMinimumWidth(78);
    title->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(title);
    layout->addStretch(1);
    return layout;
}

// With no default case a compiler can warn about an accent added to the enum but not here; until
// named, it would get an empty string.
QString accentName(DesignAccent accent)
{
    switch (accent) {
    case DesignAccent::graphite:
        return u"Graphite"_s;
    case DesignAccent::navy:
        return u"Navy"_s;
    case DesignAccent::teal:
        return u"Teal"_s;
    case DesignAccent::amber:
        return u"Amber"_s;
    case DesignAccent::plum:
        return u"Plum"_s;
    case DesignAccent::forest:
        return u"Forest"_s;
    }
    return {};
}

} // namespace

AccentRow::AccentRow(ExportSheetModel& model, const QList<BrandDefinition::NamedColor>& brandColors, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    QHBoxLayout* layout = rowLayout(this, u"Accent"_s);
    auto* dots = new QHBoxLayout;
    dots->setSpacing(0);
    layout->addLayout(dots);
    const PaperSettings& settings = model.settings();
    const QColor primary = palette().color(QPalette::WindowText);
    // The click handler copies the action because it runs long after this constructor has
    // returned. For the same reason the actions passed in capture their accent or hex by value.
    auto addDot = [&](std::optional<QColor> fill, const QString& help, bool selected, auto action) {
        auto* dot = new AccentDot(std::move(fill), help, selected, this);
        connect(dot, &AccentDot::clicked, this, [this, action] { m_model.editSettings(action); });
        dots->addWidget(dot);
        m_dots.append(dot);
    };

    // The design default is the state with both fields empty, so this dot is selected only then
    // and clears both when clicked.
    addDot(std::nullopt, u"Design default"_s, !settings.accent && !settings.customAccentHex, [](PaperSettings& s) {
        s.accent.reset();
        s.customAccentHex.reset();
    });
    // Brand colours replace the six named accents instead of joining them, and are stored as a
    // custom hex.
    if (brandColors.isEmpty()) {
        for (DesignAccent accent : {DesignAccent::graphite, DesignAccent::navy, DesignAccent::teal, DesignAccent::amber,
                 DesignAccent::plum, DesignAccent::forest}) {
            addDot(hexColor::colorFromHex(lightHex(accent)).value_or(primary), accentName(accent),
                settings.accent == accent, [accent](PaperSettings& s) {
                    s.accent = accent;
                    s.customAccentHex.reset();
                });
        }
    } else {
        // More than six brand colours would crowd the row; the first six are offered.
        for (const BrandDefinition::NamedColor& color : brandColors.first(std::min<qsizetype>(6, brandColors.size()))) {
            // The stored hex is normalized before comparing, while the brand's own is taken as
            // already normalized. Two brand colours with the same hex would both appear selected.
            const bool selected = !settings.accent && settings.customAccentHex
                && normalizedBrandHex(*settings.customAccentHex) == color.hex;
            addDot(hexColor::colorFromHex(color.hex).value_or(primary), color.name, selected,
                [hex = color.hex](PaperSettings& s) {
                    s.customAccentHex = hex;
                    s.accent.reset();
                });
        }
    }

    // A readable custom hex wins. Otherwise the well takes the named accent's light colour, or the
    // text colour when no accent is set, which also covers a custom hex that cannot be read.
    if (settings.customAccentHex && hexColor::colorFromHex(*settings.customAccentHex))
        m_wellColor = *hexColor::colorFromHex(*settings.customAccentHex);
    else if (!settings.accent)
        m_wellColor = primary;
    else
        m_wellColor = hexColor::colorFromHex(lightHex(*settings.accent)).value_or(primary);
    m_well = new QPushButton(this);
    m_well->setFixedSize(20, 20);
    m_well->setToolTip(u"Custom…"_s);
    m_well->setAccessibleName(u"Custom…"_s);
    m_well->setStyleSheet(
        u"QPushButton { background: %1; border: 1px solid rgba(0,0,0,40); border-radius: 4px; }"_s.arg(
            m_wellColor.name()));
    connect(m_well, &QPushButton::clicked, this, [this] {
        auto* dialog = new QColorDialog(m_wellColor, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Every colour the picker reports is written at once.
        connect(dialog, &QColorDialog::currentColorChanged, this, &AccentRow::pickCustomColor);
        // Opening returns at once, so the dialog has to live on the heap; it deletes itself when
        // closed, or goes with this row as its parent.
        dialog->open();
    });
    dots->addWidget(m_well);
}

void AccentRow::pickCustomColor(const QColor& color)
{
    const std::optional<QString> hex = hexColor::hexString(color);
    // A colour without a hex form leaves the settings as they were.
    if (!hex)
        return;
    // Capturing the hex by reference relies on the edit running before this function returns.
    m_model.editSettings([&hex](PaperSettings& s) {
        s.customAccentHex = *hex;
        s.accent.reset();
    });
}

SchemeRow::SchemeRow(ExportSheetModel& model, QWidget* parent)
    : QWidget(parent)
{
    QHBoxLayout* layout = rowLayout(this, u"Scheme"_s);
    m_control = new CapsuleSegmentedControl({u"Light"_s, u"Dark"_s, u"Auto"_s}, this);
    const PaperSettings& settings = model.settings();
    // With no scheme stored, the standard theme shows Auto and the other themes Light. This only
    // picks the segment to show; nothing is written until a click.
    const DesignScheme shown = settings.scheme.value_or(
        settings.htmlTheme == HTMLExportTheme::standard ? DesignScheme::automatic : DesignScheme::light);
    // This cast and the one in the click handler rely on the enum's values following the order of
    // the labels above.
    m_control->setSelection(static_cast<int>(shown));
    // Using the model as context ends the connection when the model is destroyed, so the captured
    // reference is not used after that.
    connect(m_control, &CapsuleSegmentedControl::selected, &model, [&model](int index) {
        const auto scheme = static_cast<DesignScheme>(index);
        // Written on every click, the one already shown included.
        model.editSettings([scheme](PaperSettings& s) { s.scheme = scheme; });
    });
    layout->addWidget(m_control);
}

} // namespace lumivarka

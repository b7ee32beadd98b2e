#include "richtext/InlineChip.h"

#include "theme/PlatformColors.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <list>

using namespace Qt::StringLiterals;

namespace lumivarka {

ChipColors chipColors(InlineChipTone tone, bool selected)
{
    using namespace PlatformColors;
    if (selected) {
        const QColor fill = tone == InlineChipTone::alert ? systemRedColor() : controlAccentColor();
        return ChipColors{fill, std::nullopt, QColor(Qt::white)};
    }
    const QColor text = withAlpha(labelColor(), 0.82);
    switch (tone) {
    case InlineChipTone::accent:
        return ChipColors{withAlpha(controlAccentColor(), 0.12), std::nullopt, text};
    case InlineChipTone::neutral:
        return ChipColors{withAlpha(labelColor(), 0.07), std::nullopt, text};
    case InlineChipTone::alert:
        return ChipColors{withAlpha(systemRedColor(), 0.09), withAlpha(systemRedColor(), 0.55), text};
    }
    return ChipColors{};
}

std::optional<FileWrapper> InlineChipAttachment::fileWrapper()
{
    if (!m_serializedPill && bounds.width() > 0 && bounds.height() > 0)
        m_serializedPill = pngFileWrapper(image());
    return m_serializedPill;
}

void InlineChipAttachment::draw(QPainter& painter, bool selected, bool stale) const
{
    const QSizeF size = bounds.size();
    ChipColors colors = chipColors(tone, selected);
    // The selected look keeps its own contrast.
    if (stale && !selected)
        colors.text = staleChipText;
    const QRectF capsule(0.5, 0.5, size.width() - 1, size.height() - 1);
    const double radius = size.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, colors.fill);
    if (colors.stroke) {
        painter.setPen(QPen(*colors.stroke, 1));
        painter.drawPath(path);
    }
    painter.setFont(labelFont);
    painter.setPen(colors.text);
    // The label's box stands 2 points above the bottom.
    const double top = size.height() - 2 - labelHeight;
    painter.drawText(QPointF(7, top + labelAscent), label);
    painter.restore();
}

namespace {

// What a chip's picture on a screen shows: its look and where it falls
// within a device pixel (in the 64ths text is placed in: a label moved by
// less than a pixel is drawn otherwise).
struct ChipPictureKey {
    QString label;
    QFont font;
    quint64 fill = 0;
    quint64 stroke = 0;
    bool stroked = false;
    quint64 text = 0;
    QSizeF size;
    double labelHeight = 0;
    double labelAscent = 0;
    double ratio = 1;
    int phaseX = 0;
    int phaseY = 0;

    bool operator==(const ChipPictureKey&) const = default;
};

size_t qHash(const ChipPictureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.label, key.font, key.fill, key.text, key.size.width(), key.phaseX, key.phaseY);
}

// A screen shows a few hundred chips at most; a paper of more looks starts
// the pictures again.
constexpr qsizetype chipPicturesKept = 2048;

} // namespace

void InlineChipAttachment::drawAt(QPainter& painter, QPointF topLeft, bool selected, bool stale) const
{
    const QSizeF size = bounds.size();
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    const bool onScreen = painter.device() != nullptr && painter.device()->devType() == QInternal::Widget
        && engine != nullptr && engine->type() == QPaintEngine::Raster;
    if (!onScreen || device.type() > QTransform::TxScale || ratio <= 0 || !qFuzzyCompare(ratio, device.m22())
        || size.width() <= 0 || size.height() <= 0) {
        painter.save();
        painter.translate(topLeft);
        draw(painter, selected, stale);
        painter.restore();
        return;
    }
    const QPointF mapped = device.map(topLeft);
    const QPointF at(std::round(mapped.x() * 64) / 64, std::round(mapped.y() * 64) / 64);
    const QPointF whole(std::floor(at.x()), std::floor(at.y()));
    ChipColors colors = chipColors(tone, selected);
    if (stale && !selected)
        colors.text = staleChipText;
    ChipPictureKey key{label, labelFont, colors.fill.rgba64(), colors.stroke ? quint64(colors.stroke->rgba64()) : 0,
        colors.stroke.has_value(), colors.text.rgba64(), size, labelHeight, labelAscent, ratio,
        int(std::lround((at.x() - whole.x()) * 64)), int(std::lround((at.y() - whole.y()) * 64))};
    thread_local QHash<ChipPictureKey, QImage> pictures;
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        if (pictures.size() >= chipPicturesKept)
            pictures.clear();
        QImage picture(QSize(int(std::ceil(size.width() * ratio)) + 1, int(std::ceil(size.height() * ratio)) + 1),
            QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter onPicture(&picture);
        onPicture.translate(key.phaseX / 64.0, key.phaseY / 64.0);
        onPicture.scale(ratio, ratio);
        draw(onPicture, selected, stale);
        onPicture.end();
        found = pictures.insert(key, picture);
    }
    painter.save();
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.drawImage(whole, *found);
    painter.restore();
}

AttachmentImage InlineChipAttachment::image() const
{
    const std::weak_ptr<const InlineChipAttachment> weak = weak_from_this();
    InlineChipAttachment unselected = *this;
    unselected.isSelected = false;
    return AttachmentImage{bounds.size(), [weak, unselected](QPainter& painter) {
                               if (const auto self = weak.lock())
                                   self->draw(painter);
                               else
                                   unselected.draw(painter);
                           }};
}

namespace {

struct LabelMetrics {
    double width = 0;
    double height = 0;
    double ascent = 0;
};

// Chips repeat their labels ("Figure 2", one citation) and a text uses only a
// few label fonts; measuring text is the costly part of making a chip. The
// fonts are compared as values (cheap for copies of one font).
struct FontMeasures {
    QFont font;
    QFontMetricsF metrics;
    QHash<QString, LabelMetrics> labels;
    // Asked for every chip made beside text of this font; the metrics look
    // the font engine up each time.
    double capHeight = 0;
};

FontMeasures& measuresFor(const QFont& font)
{
    static std::list<FontMeasures> fonts;
    // Chips are made with copies of a few fonts, and a chip asks for two of
    // them by turns: a copy is found without comparing font descriptions,
    // which costs more than the rest of making a chip.
    const auto found = [&](auto matches) {
        for (auto it = fonts.begin(); it != fonts.end(); ++it) {
            if (matches(it->font)) {
                if (it != fonts.begin())
                    fonts.splice(fonts.begin(), fonts, it);
                return true;
            }
        }
        return false;
    };
    if (found([&](const QFont& known) { return known.isCopyOf(font); })
        || found([&](const QFont& known) { return known == font; }))
        return fonts.front();
    if (fonts.size() >= 16)
        fonts.pop_back();
    const QFontMetricsF metrics(font);
    fonts.push_front(FontMeasures{font, metrics, {}, metrics.capHeight()});
    return fonts.front();
}

LabelMetrics measureLabel(const QString& label, const QFont& font)
{
    FontMeasures& measures = measuresFor(font);
    const auto found = measures.labels.constFind(label);
    if (found != measures.labels.constEnd())
        return *found;
    if (measures.labels.size() >= 4096)
        measures.labels.clear();
    const LabelMetrics measured{
        measures.metrics.horizontalAdvance(label), measures.metrics.height(), measures.metrics.ascent()};
    measures.labels.insert(label, measured);
    return measured;
}

double capHeight(const QFont& font)
{
    return measuresFor(font).capHeight;
}

} // namespace

std::shared_ptr<InlineChipAttachment> makeInlineChip(
    const QString& text, const QFont& labelFont, InlineChipTone tone, const QFont& baseFont)
{
    auto chip = std::make_shared<InlineChipAttachment>();
    chip->label = text.isEmpty() ? u" "_s : text;
    chip->labelFont = labelFont;
    chip->tone = tone;
    const LabelMetrics metrics = measureLabel(chip->label, labelFont);
    chip->labelHeight = metrics.height;
    chip->labelAscent = metrics.ascent;
    const QSizeF size(std::ceil(metrics.width) + 14, std::ceil(metrics.height) + 4);
    chip->bounds = QRectF(0, (capHeight(baseFont) - size.height()) / 2, size.width(), size.height());
    return chip;
}

} // namespace lumivarka

/*
 * Shows one metadata field as a row of label, editor and remove button, with an editor chosen by
 * the kind found from the label. rebuild() makes the row again from m_field, m_kind and the mode
 * flags, so a switch of mode sets the state first and then calls it. The user's edits go into
 * m_field and out through write(), while values from outside come in by setField(), which ignores
 * what the row already holds. Dates wait in m_dateDraft until they are committed, and
 * eventFilter() switches keywords between chips and a text field.
 */
#include "panels/MetadataFieldRow.h"

#include "brands/LogoAssets.h"
#include "formkit/RowIconButton.h"
#include "model/MetadataDates.h"
#include "panels/BrandLogoPicker.h"
#include "panels/MetadataImageStore.h"
#include "platform/Date.h"
#include "platform/RawEnum.h"
#include "platform/Unicode.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// Lays its widgets out in lines, each as wide as it needs, wrapping where the
// width runs out: a row of keyword chips takes the width it is given, and as
// many lines as that asks for, never pushing the row's buttons out of sight.
class ChipFlowLayout final : public QLayout {
public:
    ChipFlowLayout(QWidget* parent, int spacing)
        : QLayout(parent)
        , m_spacing(spacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // QLayout leaves the items to its subclass, so they are taken out and deleted one by one until
    // takeAt() returns null.
    ~ChipFlowLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange() with the same line breaking as setGeometry(), so the height asked for
    // fits the lines placed later.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override
    {
        // One line when there is room for it.
        int width = 0;
        int height = 0;
        for (const QLayoutItem* item : m_items) {
            width += item->sizeHint().width() + (width > 0 ? m_spacing : 0);
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override
    {
        // The widest chip, on a line of its own.
        QSize size;
        for (const QLayoutItem* item : m_items)
            size = size.expandedTo(item->minimumSize());
        return size;
    }

private:
    // Sets chips from left to right and returns the height used; with place false it only
    // measures. In a width of 100 with spacing 4, chips 40, 50 and 30 wide and 20 high would start
    // at 0, 44 and 98; the third would end at 128, so it goes to x 0, y 24, and the height is 44.
    // The + 1 is needed because QRect::right() is the last pixel inside. The first chip of a line
    // never wraps, which would leave an empty line; one wider than the rect is narrowed to it.
    int arrange(const QRect& rect, bool place) const
    {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + m_spacing;
                lineHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), rect.width()), hint.height())));
            x += hint.width() + m_spacing;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem*> m_items;
    int m_spacing = 0;
};

bool isLogo(std::optional<MetadataKind> kind)
{
    return kind == MetadataKind::logo || kind == MetadataKind::logoDark;
}

bool isMultiline(MetadataKind kind)
{
    switch (kind) {
    case MetadataKind::contribution:
    case MetadataKind::abstract:
    case MetadataKind::funding:
    case MetadataKind::conflictOfInterest:
    case MetadataKind::dataAvailability:
    case MetadataKind::acknowledgments:
    case MetadataKind::sponsor:
        return true;
    default:
        return false;
    }
}

QLineEdit* plainLine(const QString& text, const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return field;
}

} // namespace

MetadataFieldRow::MetadataFieldRow(const MetadataField& field, MetadataScope, int labelWidth,
    std::optional<DocumentLanguage> language, MetadataImageStore* images, QWidget* parent)
    : QWidget(parent)
    , m_field(field)
    , m_kind(metadataKindFromLabel(field.label))
    , m_labelWidth(labelWidth)
    , m_language(language)
    , m_images(images)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(12, 7, 12, 7);
    m_layout->setSpacing(10);
    rebuild();
}

// Splits at commas and semicolons, trims spaces and tabs and drops empty pieces: "a, b;; c" gives
// a, b and c. Duplicates stay, in their order.
QStringList MetadataFieldRow::keywordTokens(const QString& value)
{
    QStringList tokens;
    for (const QString& piece : value.split(QRegularExpression(u"[,;]"_s))) {
        const QString token = unicode::trimmedSpacesAndTabs(piece).toString();
        if (!token.isEmpty())
            tokens.append(token);
    }
    return tokens;
}

// The index counts tokens, as the chips do, and not the raw pieces. The list is joined anew:
// removing 1 from "a; b,c" gives "a, c". An index out of range removes nothing, but the separators
// still change.
QString MetadataFieldRow::removingToken(const QString& value, qsizetype index)
{
    QStringList tokens = keywordTokens(value);
    if (index >= 0 && index < tokens.size())
        tokens.removeAt(index);
    return tokens.join(u", "_s);
}

// Returns nothing when the text can't be read as a date in this locale, which makes commitDate()
// keep the stored value.
std::optional<QString> MetadataFieldRow::committedDate(const QString& typed, const QLocale& locale)
{
    const std::optional<Date> date = parseMetadataDate(typed, locale);
    if (!date)
        return std::nullopt;
    return isoDateString(*date);
}

// A known kind shows its own name, in the document's language if one is set, and not the text in
// m_field.label, which stays as stored.
QString MetadataFieldRow::shownLabel() const
{
    if (!m_kind)
        return m_field.label;
    return m_language ? label(*m_kind, *m_language) : label(*m_kind);
}

QLocale MetadataFieldRow::rowLocale() const
{
    return m_language ? QLocale(rawValue(*m_language)) : QLocale();
}

// Takes a value from outside and disturbs typing as little as it can. If the owner answers
// fieldEdited by handing the same field back, the first test ends it. A new kind means a rebuild;
// within a kind, a text editor is written to only where its text differs, since setting it would
// move the caret.
void MetadataFieldRow::setField(const MetadataField& field)
{
    if (field == m_field)
        return;
    const bool kindChanged = metadataKindFromLabel(field.label) != m_kind;
    // Stored before the editors change: the multi-line editor emits textChanged on setPlainText()
    // too, and its handler compares with m_field to tell this from typing.
    m_field = field;
    if (kindChanged) {
        m_kind = metadataKindFromLabel(field.label);
        rebuild();
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(m_labelWidget); line != nullptr && line->text() != field.label)
        line->setText(field.label);
    if (m_dateField != nullptr) {
        // A date being typed is not overwritten; commitDate() settles the draft later.
        if (!m_dateDraft)
            m_dateField->setText(metadataDisplayValue(m_field.label, m_field.value, rowLocale()));
    } else if (auto* line = qobject_cast<QLineEdit*>(m_valueEditor); line != nullptr && line->text() != field.value) {
        line->setText(field.value);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(m_valueEditor);
               text != nullptr && text->toPlainText() != field.value) {
        text->setPlainText(field.value);
    } else if (m_showsChips || isLogo(m_kind)) {
        rebuild();
    }
}

// A change of mode ends the text editing of keywords and drops a date not yet committed. The row
// is made again because chips and remove buttons differ between the two modes.
void MetadataFieldRow::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    m_listEditing = false;
    m_dateDraft.reset();
    rebuild();
}

// A failure keeps the old value and shows its message under the button. A picked image goes into
// the store first, and what the store returns becomes the field's value. A result of neither type
// changes nothing.
void MetadataFieldRow::pickImage()
{
    if (m_images == nullptr || m_readOnly)
        return;
    const LogoPick pick = pickLogoImage(this);
    if (const auto* failure = std::get_if<QString>(&pick)) {
        m_imageError = *failure;
        rebuild();
    } else if (const auto* picked = std::get_if<PickedLogo>(&pick)) {
        m_field.value = m_images->storeImage(picked->bytes, picked->extension);
        m_imageError.clear();
        write();
        rebuild();
    }
}

void MetadataFieldRow::write()
{
    Q_EMIT fieldEdited(m_field);
}

void MetadataFieldRow::rebuild()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the row at once, so nothing finds the old editors; the
            // one whose event led here is deleted once that event is over.
            widget->removeEventFilter(this);
            // The event filter has to be off before this: hiding an editor that has the focus
            // sends it a FocusOut, which eventFilter() would take as the user leaving the field
            // and answer with a commit or another rebuild.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    m_dateField = nullptr;
    m_showsChips = false;
    m_showsPreview = false;

    if (m_kind) {
        auto* label = new QLabel(shownLabel(), this);
        label->setToolTip(shownLabel());
        m_labelWidget = label;
    } else {
        auto* label = plainLine(m_field.label, u"Label"_s, this);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(label, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_field.label = text;
            write();
            // Typing a kind's label turns the row into that kind's row.
            if (metadataKindFromLabel(text)) {
                // The kind changes at once, but the rebuild waits for the event loop, as it
                // removes the very editor whose signal is being handled.
                m_kind = metadataKindFromLabel(text);
                QTimer::singleShot(0, this, &MetadataFieldRow::rebuild);
            }
        });
        m_labelWidget = label;
    }
    QPalette secondary = m_labelWidget->palette();
    secondary.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    secondary.setColor(QPalette::Text, PlatformColors::secondaryLabelColor());
    m_labelWidget->setPalette(secondary);
    // The given width is a lower bound, so a long label isn't cut: with 110 given and 140 needed,
    // the label gets 140.
    m_labelWidget->setMinimumWidth(std::max(m_labelWidth, m_labelWidget->sizeHint().width()));
    m_layout->addWidget(m_labelWidget);

    const QString placeholderText = m_kind ? placeholder(*m_kind) : u"Value"_s;
    if (isLogo(m_kind)) {
        buildImagePicker();
    } else if (m_kind == MetadataKind::keywords) {
        buildKeywords();
    } else if (m_kind == MetadataKind::date) {
        m_dateField = plainLine(metadataDisplayValue(m_field.label, m_field.value, rowLocale()), placeholderText, this);
        // An empty value shows today's date, and one that can't be read shows as it is, trimmed.
        // Both only fill the editor: m_field is not touched, and setText() emits no textEdited, so
        // no draft arises.
        if (m_field.value.trimmed().isEmpty() || !parseMetadataDate(m_field.value, rowLocale()))
            m_dateField->setText(m_field.value.trimmed().isEmpty() ? formatMetadataDate(Date::now(), rowLocale())
                                                                   : m_field.value.trimmed());
        connect(m_dateField, &QLineEdit::textEdited, this, [this](const QString& text) { m_dateDraft = text; });
        connect(m_dateField, &QLineEdit::returnPressed, this, &MetadataFieldRow::commitDate);
        m_dateField->installEventFilter(this);
        m_valueEditor = m_dateField;
        m_layout->addWidget(m_dateField, 1);
    } else if (m_kind && isMultiline(*m_kind)) {
        auto* text = new QPlainTextEdit(m_field.value, this);
        text->setFrameShape(QFrame::NoFrame);
        text->setPlaceholderText(placeholderText);
        text->setTabChangesFocus(true);
        const int line = text->fontMetrics().lineSpacing();
        // Keeps the editor between one and four lines high: a line spacing of 16 gives 28 to 76
        // pixels.
        text->setMaximumHeight(line * 4 + 12);
        text->setMinimumHeight(line + 12);
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
            if (text->toPlainText() == m_field.value)
                return;
            m_field.value = text->toPlainText();
            write();
        });
        m_valueEditor = text;
        m_layout->addWidget(text, 1);
    } else {
        auto* line = plainLine(m_field.value, placeholderText, this);
        connect(line, &QLineEdit::textEdited, this, [this](const QString& value) {
            m_field.value = value;
            write();
        });
        m_valueEditor = line;
        m_layout->addWidget(line, 1);
    }

    for (QLineEdit* line : findChildren<QLineEdit*>())
        line->setReadOnly(m_readOnly);
    for (QPlainTextEdit* text : findChildren<QPlainTextEdit*>())
        text->setReadOnly(m_readOnly);
    if (m_readOnly) {
        m_remove = nullptr;
        return;
    }
    const QString trimmedLabel = unicode::trimmedSpacesAndTabs(m_field.label).toString();
    auto* remove
        = RowIconButton::removeCircle(trimmedLabel.isEmpty() ? u"Remove field"_s : u"Remove "_s + m_field.label, this);
    connect(remove, &QAbstractButton::clicked, this, &MetadataFieldRow::removeRequested);
    m_remove = remove;
    m_layout->addWidget(remove);
}

// Shows a text field while the list is being edited or holds no keywords, and chips otherwise.
// Only in the first case does the field take the focus by itself; an empty row must not pull it
// away from elsewhere.
void MetadataFieldRow::buildKeywords()
{
    const QStringList tokens = keywordTokens(m_field.value);
    if (m_listEditing || tokens.isEmpty()) {
        auto* line = plainLine(m_field.value, placeholder(MetadataKind::keywords), this);
        connect(line, &QLineEdit::textEdited, this, [this](const QString& value) {
            m_field.value = value;
            write();
        });
        // Return only gives up the focus; the FocusOut that follows lets eventFilter() bring back
        // the chips.
        connect(line, &QLineEdit::returnPressed, line, [line] { line->clearFocus(); });
        line->installEventFilter(this);
        m_valueEditor = line;
        m_layout->addWidget(line, 1);
        if (m_listEditing)
            QTimer::singleShot(0, line, [line] { line->setFocus(Qt::OtherFocusReason); });
        return;
    }
    m_showsChips = true;
    auto* strip = new QWidget(this);
    strip->setToolTip(u"Click to edit as text"_s);
    strip->setAccessibleName(m_field.label + u": "_s + tokens.join(u", "_s));
    strip->setCursor(Qt::IBeamCursor);
    strip->installEventFilter(this);
    auto* chips = new ChipFlowLayout(strip, 4);
    // Ignored lets the strip be narrower than its chips in one line, and the height-for-width flag
    // makes the row ask ChipFlowLayout how high it gets when they wrap.
    QSizePolicy wraps(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wraps.setHeightForWidth(true);
    strip->setSizePolicy(wraps);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        auto* chip = new QWidget(strip);
        chip->setObjectName(u"keywordChip"_s);
        chip->setStyleSheet(u"#keywordChip { background: rgba(127,127,127,0.12); border-radius: 9px; }"_s);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(7, 3, 7, 3);
        row->setSpacing(4);
        row->addWidget(new QLabel(tokens[i], chip));
        if (m_readOnly) {
            chips->addWidget(chip);
            continue;
        }
        auto* remove = new QToolButton(chip);
        remove->setText(u"✕"_s);
        remove->setAutoRaise(true);
        remove->setToolTip(u"Remove “"_s + tokens[i] + u"”"_s);
        // The index belongs to the tokens the chips were made from, so the chips have to be made
        // again after a removal. That waits for the event loop, since it removes the button being
        // clicked.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            m_field.value = removingToken(m_field.value, i);
            write();
            QTimer::singleShot(0, this, &MetadataFieldRow::rebuild);
        });
        row->addWidget(remove);
        chips->addWidget(chip);
    }
    m_valueEditor = strip;
    m_layout->addWidget(strip, 1);
}

// Shows the stored image on the button, or a text button when there is no store, no bytes for the
// value or no image to be drawn from them.
void MetadataFieldRow::buildImagePicker()
{
    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* button = new QPushButton(column);
    button->setObjectName(u"imageButton"_s);
    button->setFlat(true);
    button->setToolTip(u"Choose an image"_s);
    button->setEnabled(!m_readOnly);
    button->setStyleSheet(u"QPushButton { border: none; padding: 0; text-align: left; }"_s);
    const std::optional<QByteArray> bytes = m_images != nullptr ? m_images->imageBytes(m_field.value) : std::nullopt;
    const std::optional<QImage> image = bytes ? drawableImage(*bytes) : std::nullopt;
    if (image) {
        // Fits the image into 120 by 22 in its own proportions, enlarging small ones too: 400 by
        // 100 becomes 88 by 22.
        const QSize shown = image->size().scaled(QSize(120, 22), Qt::KeepAspectRatio);
        button->setIcon(QIcon(QPixmap::fromImage(*image)));
        button->setIconSize(shown);
        button->setFixedSize(shown);
        button->setAccessibleName(shownLabel());
        m_showsPreview = true;
    } else {
        button->setText(u"Choose image…"_s);
        button->setFont(SystemFonts::systemFont(13));
        QPalette accent = button->palette();
        accent.setColor(QPalette::ButtonText, PlatformColors::controlAccentColor());
        button->setPalette(accent);
    }
    connect(button, &QPushButton::clicked, this, &MetadataFieldRow::pickImage);
    stack->addWidget(button, 0, Qt::AlignLeft);
    if (!m_imageError.isEmpty()) {
        auto* error = new QLabel(m_imageError, column);
        error->setObjectName(u"imageError"_s);
        error->setWordWrap(true);
        error->setFont(SystemFonts::systemFont(11));
        QPalette red = error->palette();
        red.setColor(QPalette::WindowText, PlatformColors::systemRedColor());
        error->setPalette(red);
        stack->addWidget(error);
    }
    m_valueEditor = button;
    m_layout->addWidget(column, 1);
}

// Ends a date edit. Without a draft nothing happens, so losing the focus after Return makes no
// second commit. Text that is no date, or gives the stored one, leaves m_field as it was and emits
// nothing.
void MetadataFieldRow::commitDate()
{
    if (!m_dateDraft)
        return;
    const std::optional<QString> stored = committedDate(*m_dateDraft, rowLocale());
    m_dateDraft.reset();
    if (stored && *stored != m_field.value) {
        m_field.value = *stored;
        write();
    }
    if (m_dateField != nullptr)
        m_dateField->setText(metadataDisplayValue(m_field.label, m_field.value, rowLocale()));
}

// Watches the date field, the chip strip and the keyword text field. A switch between chips and
// text is left to a timer, because a rebuild here would remove the widget whose event is being
// delivered. FocusOut is passed on, so the editor handles it as well.
bool MetadataFieldRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dateField && event->type() == QEvent::FocusOut) {
        commitDate();
    } else if (m_kind == MetadataKind::keywords) {
        // A left click on a chip's ✕ is taken by its button and does not come here; clicks
        // elsewhere on a chip pass up to the strip.
        if (m_showsChips && !m_readOnly && watched == m_valueEditor && event->type() == QEvent::MouseButtonRelease) {
            m_listEditing = true;
            QTimer::singleShot(0, this, &MetadataFieldRow::rebuild);
            return true;
        }
        // Leaving the text field shows the keywords as chips, also when
        // they were typed into an empty field.
        if (!m_showsChips && watched == m_valueEditor && event->type() == QEvent::FocusOut
            && (m_listEditing || !keywordTokens(m_field.value).isEmpty())) {
            // Reset also when the text was emptied: rebuild() then makes a text field again, but
            // one that doesn't pull the focus back.
            m_listEditing = false;
            QTimer::singleShot(0, this, &MetadataFieldRow::rebuild);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumivarka

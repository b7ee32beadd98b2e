#pragma once

// Names of the in-process notifications that the editor posts or handles
// beside those of model/PaperNotifications.h, and their user-info keys. What
// each one carries is written and read through its payload struct
// (EditorNotificationPayloads.h).

#include "richtext/TextAttachment.h"

#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>

namespace lumivarka::notifications {

// The editor's editable state changed; object: the text view. Element
// containers switch their own editing with it.
inline const QString paperEditableChanged = QStringLiteral("paperEditableChanged");
// An element's container view hands the keyboard back to the text (an arrow
// at the edge of its editor, Escape in a table); object: the container view.
inline const QString paperElementExitRequested = QStringLiteral("paperElementExitRequested");
// The compute runtime's configuration changed. Object: a language's raw value
// ("python", "r", "latex") to restart that language only; anything else
// restarts the whole runtime. User info: "documentID" (optional; without it,
// or with a value that is no UUID, every editor acts).
inline const QString paperComputeRuntimeConfigurationChanged
    = QStringLiteral("paperComputeRuntimeConfigurationChanged");

// Element views, the code execution and the package drawer talk to the
// editor through these. Unless said otherwise the object is the element's
// text attachment (elementNotificationObject()); every editor hears every
// post and acts only on attachments of its own text.
inline const QString paperFigureCaptionEdited = QStringLiteral("paperFigureCaptionEdited");
inline const QString paperFigureCaptionEditingEnded = QStringLiteral("paperFigureCaptionEditingEnded");
inline const QString paperFigureReplace = QStringLiteral("paperFigureReplace");
inline const QString paperFigureUseCodeOutput = QStringLiteral("paperFigureUseCodeOutput");
inline const QString paperTableEdited = QStringLiteral("paperTableEdited");
inline const QString paperTableEditingEnded = QStringLiteral("paperTableEditingEnded");
// A caption or table field starts being edited: the editor keeps the text of
// that moment for one undo step at the field edit's end.
inline const QString paperElementFieldEditingBegan = QStringLiteral("paperElementFieldEditingBegan");
inline const QString paperAbstractEdited = QStringLiteral("paperAbstractEdited");
inline const QString paperAbstractEditingEnded = QStringLiteral("paperAbstractEditingEnded");
inline const QString paperAbstractSelectionChanged = QStringLiteral("paperAbstractSelectionChanged");
// User info: "language" (a language code).
inline const QString paperAbstractSetLanguage = QStringLiteral("paperAbstractSetLanguage");
// User info: "language" (a language code).
inline const QString paperAbstractAdd = QStringLiteral("paperAbstractAdd");
inline const QString paperAbstractRemove = QStringLiteral("paperAbstractRemove");
inline const QString paperTableAddRow = QStringLiteral("paperTableAddRow");
inline const QString paperTableAddColumn = QStringLiteral("paperTableAddColumn");
// The four below carry user info "index" (an int).
inline const QString paperTableInsertRow = QStringLiteral("paperTableInsertRow");
inline const QString paperTableInsertColumn = QStringLiteral("paperTableInsertColumn");
inline const QString paperTableDeleteRow = QStringLiteral("paperTableDeleteRow");
inline const QString paperTableDeleteColumn = QStringLiteral("paperTableDeleteColumn");
inline const QString paperTableRemove = QStringLiteral("paperTableRemove");
inline const QString paperTableFillFromCode = QStringLiteral("paperTableFillFromCode");
inline const QString paperTableRefill = QStringLiteral("paperTableRefill");
inline const QString paperTableDetach = QStringLiteral("paperTableDetach");
inline const QString paperFigureRemove = QStringLiteral("paperFigureRemove");
inline const QString paperElementMoveUp = QStringLiteral("paperElementMoveUp");
inline const QString paperElementMoveDown = QStringLiteral("paperElementMoveDown");
inline const QString paperCodeSourceEdited = QStringLiteral("paperCodeSourceEdited");
inline const QString paperCodeRemoveRequested = QStringLiteral("paperCodeRemoveRequested");
inline const QString paperCodeUseFigure = QStringLiteral("paperCodeUseFigure");
inline const QString paperCodeAttachData = QStringLiteral("paperCodeAttachData");
inline const QString paperCodeLinkScript = QStringLiteral("paperCodeLinkScript");
inline const QString paperCodeUnlinkScript = QStringLiteral("paperCodeUnlinkScript");
inline const QString paperCodeUpdateFromScript = QStringLiteral("paperCodeUpdateFromScript");
inline const QString paperCodeRevealScript = QStringLiteral("paperCodeRevealScript");
inline const QString paperCodeOpenScript = QStringLiteral("paperCodeOpenScript");
// Package requests of one paper. User info: "documentID".
inline const QString paperInstallPackages = QStringLiteral("paperInstallPackages");
inline const QString paperInstallDeclaredRequirements = QStringLiteral("paperInstallDeclaredRequirements");
// Object: a PackageStatusRequest (below); any other object
// asks for Python and R without force.
inline const QString paperRequestPackageStatus = QStringLiteral("paperRequestPackageStatus");

// A citation chip asks its window to rewrite the paper's citations of a key
// that the bibliography renamed. No object; user info "documentID", "oldKey"
// and "newKey".
inline const QString paperUpdateRenamedCitation = QStringLiteral("paperUpdateRenamedCitation");

namespace keys {
inline const QString language = QStringLiteral("language");
inline const QString index = QStringLiteral("index");
inline const QString oldKey = QStringLiteral("oldKey");
inline const QString newKey = QStringLiteral("newKey");
} // namespace keys

} // namespace lumivarka::notifications

namespace lumivarka {

// The object of paperRequestPackageStatus: the installed packages of one
// language ("python", "r" or "latex"), asked again from the runtime when
// `force` is set; a request without a paper goes to every editor.
struct PackageStatusRequest {
    std::optional<QUuid> documentID;
    QString languageRaw;
    bool force = false;
    // The writer asked to record what is installed as the paper's lock;
    // without it a status request only looks.
    bool lock = false;
};

// The object of an element notification: the element's text attachment, and
// back; none when the object is something else.
inline QVariant elementNotificationObject(const std::shared_ptr<TextAttachment>& attachment)
{
    return QVariant::fromValue(attachment);
}

inline std::shared_ptr<TextAttachment> elementNotificationAttachment(const QVariant& object)
{
    if (object.metaType() != QMetaType::fromType<std::shared_ptr<TextAttachment>>())
        return nullptr;
    return object.value<std::shared_ptr<TextAttachment>>();
}

} // namespace lumivarka

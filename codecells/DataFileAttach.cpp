#include "codecells/DataFileAttach.h"

#include "codecells/DataFileStaging.h"
#include "compute/ComputeRuntime.h"
#include "editor/EditorNotifications.h"
#include "elements/CodeCellNotifications.h"
#include "platform/Bookmark.h"
#include "platform/NotificationCenter.h"
#include "richtext/CodeBlockTextAttachment.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

void outputChanged(const std::shared_ptr<CodeBlockTextAttachment>& cell)
{
    NotificationCenter::defaultCenter().post(notifications::paperCodeOutputChanged, elementNotificationObject(cell));
}

void appendLine(CodeBlockTextAttachment& cell, const QString& line)
{
    if (!cell.outputText.isEmpty())
        cell.outputText += u'\n';
    cell.outputText += line;
}

} // namespace

void attachDataFile(const std::shared_ptr<CodeBlockTextAttachment>& cell, const QString& path, DataFileStaging& staging,
    ComputeRuntime* runtime)
{
    if (cell == nullptr)
        return;
    const QString name = QFileInfo(path).fileName();
    if (!isDataSourceName(name))
        return;
    const std::optional<DataFileStaging::FileContent> content = DataFileStaging::readAndHashFile(path);
    if (!content.has_value())
        return;
    const std::optional<DataFileSignature> signature = dataFileSignature(path);
    const ComputeLanguage language = cell->language;
    DataSourceRef probe;
    probe.name = name;
    probe.languageRaw = rawValue(language);
    const QString projectPath = probe.projectPath();
    const std::expected<QByteArray, BookmarkError> bookmark = makeBookmark(path);

    appendLine(*cell, u"Loading "_s + name + u" ("_s + QLocale().formattedDataSize(content->bytes.size()) + u")…"_s);
    outputChanged(cell);

    const auto finish
        = [cell = std::weak_ptr(cell), staging = QPointer(&staging), name, projectPath, bookmark, language,
              hash = content->hash, signature](std::expected<void, ComputeError> written, bool sent) {
              const std::shared_ptr<CodeBlockTextAttachment> target = cell.lock();
              if (!written.has_value()) {
                  if (target != nullptr) {
                      target->errorText = u"Couldn't load "_s + name + u": "_s + written.error().message();
                      outputChanged(target);
                  }
                  return;
              }
              if (bookmark.has_value() && staging != nullptr)
                  staging->rememberDataSource(name, *bookmark, language, hash, signature, sent);
              if (target != nullptr) {
                  appendLine(*target,
                      u"✓ "_s + name + u" available at "_s + projectPath
                          + (bookmark.has_value() ? u" · remembered for next time"_s : QString()));
                  outputChanged(target);
              }
          };
    if (runtime == nullptr) {
        finish({}, false);
        return;
    }
    runtime->writeFile(projectPath, content->bytes, language,
        [finish](std::expected<void, ComputeError> written) { finish(written, true); });
}

} // namespace lumivarka

/*
 * Shows a Word document by having LibreOffice convert it to PDF in a temporary folder, with a
 * message in place of the pages until they are ready or when they cannot be had. One process runs
 * at a time: a document set meanwhile only replaces the wanted path, and the end of the run
 * compares that path with the one it converted to decide between showing the result and starting
 * again. Success, failure and timeout all come through that same end.
 */
#include "exportsheet/preview/PreviewWord.h"

#include "exportsheet/preview/PreviewPDF.h"
#include "exportsheet/preview/WordPreviewFile.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <csignal>
#include <utility>

#include <unistd.h>

namespace lumivarka {

namespace {

// A first conversion also sets up the LibreOffice profile, which on a busy
// machine takes a good part of a minute.
constexpr std::chrono::milliseconds defaultTimeout{120'000};

// Only the last suffix is replaced, as LibreOffice does when it names its output: "plan.v2.docx"
// becomes "plan.v2.pdf".
QString convertedPath(const QString& docxPath)
{
    const QFileInfo docx(docxPath);
    return docx.dir().filePath(docx.completeBaseName() + QStringLiteral(".pdf"));
}

} // namespace

PreviewWord::PreviewWord(QWidget* parent)
    : PreviewWord(findConverter(), defaultTimeout, parent)
{
}

PreviewWord::PreviewWord(const QString& converter, std::chrono::milliseconds timeout, QWidget* parent)
    : QWidget(parent)
    , m_converter(converter)
    , m_timeout(timeout)
    , m_stack(new QStackedWidget(this))
    , m_pdf(new PreviewPDF(m_stack))
    , m_message(new QLabel(m_stack))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PreviewWord::conversionTimedOut);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    // The first widget added becomes the current one, so the message side shows until a PDF is
    // ready.
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_pdf);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // A preview takes all the room the sheet gives it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PreviewWord::~PreviewWord()
{
    // The converter has to be gone before the folder it may be writing into is removed.
    stopConversion();
    removePreviewFolder(m_filePath);
}

QString PreviewWord::findConverter()
{
    for (const QString& name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString PreviewWord::message() const
{
    return m_message->text();
}

void PreviewWord::setDocument(const QByteArray& docx, const QString& fileName)
{
    if (m_data && *m_data == docx)
        return;
    m_data = docx;
    // Cleared before the branches, so that without a converter or after a failed write the path
    // stays empty, which tells conversionFinished that nothing is wanted any more.
    const QString previous = std::exchange(m_filePath, QString());
    if (m_converter.isEmpty()) {
        setState(State::noPreview,
            QStringLiteral("No preview: LibreOffice, which shows Word documents here, is not installed."));
    } else if (auto written = writeWordPreview(docx, fileName, QDir::tempPath())) {
        m_filePath = *written;
        setState(State::converting, QStringLiteral("Preparing the preview…"));
        // A running conversion starts the next one when it ends.
        if (!m_process)
            startConversion();
    } else {
        qCWarning(lcExport).noquote() << QStringLiteral("Couldn't write the Word preview to %1: %2")
                                             .arg(written.error().path, written.error().reason);
        setState(State::empty);
    }
    // A conversion still writing into its folder would bring the folder back
    // as it is removed; it goes when that conversion ends.
    if (previous != m_convertingPath)
        removePreviewFolder(previous);
}

void PreviewWord::startConversion()
{
    // Records which document this process works on, since setDocument may change m_filePath during
    // the run.
    m_convertingPath = m_filePath;
    m_timedOut = false;
    // A profile of its own keeps the conversion apart from an office the user has open, which
    // would otherwise take over the request. It is reused, so only the first run pays for setting
    // it up.
    if (!m_profile)
        m_profile = std::make_unique<QTemporaryDir>(
            QDir(QDir::tempPath()).filePath(QStringLiteral("lumivarka-office-XXXXXX")));
    m_process = new QProcess(this);
    m_process->setProgram(m_converter);
    m_process->setArguments({
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile->path()).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--convert-to"),
        QStringLiteral("pdf"),
        QStringLiteral("--outdir"),
        QFileInfo(m_convertingPath).absolutePath(),
        m_convertingPath,
    });
    // LibreOffice's launcher runs the office as a child of its own: a group
    // of their own lets a conversion that hangs be stopped whole.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, &PreviewWord::conversionFinished);
    // QProcess does not emit finished when the program fails to start, and m_process would stay
    // set and block every later conversion. A crash does emit finished, so handling it here too
    // would run the end twice.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            conversionFinished();
    });
    m_process->start();
    m_timer.start(m_timeout);
}

void PreviewWord::conversionFinished()
{
    m_timer.stop();
    QProcess* process = std::exchange(m_process, nullptr);
    // No late signal may enter here again once m_process is null. Deletion is deferred because
    // this can run inside the process's own signal, and its exit state and output are still read
    // below.
    process->disconnect(this);
    process->deleteLater();
    const QString converted = std::exchange(m_convertingPath, QString());
    if (converted != m_filePath)
        removePreviewFolder(converted);
    const bool timedOut = std::exchange(m_timedOut, false);
    if (timedOut) {
        // A LibreOffice stopped midway can leave its profile locked.
        m_profile.reset();
    }
    if (m_filePath.isEmpty())
        return;
    // If B and then C arrive while A converts, the end of A starts C; B is never converted, and
    // setDocument has already removed its folder.
    if (converted != m_filePath) {
        startConversion();
        return;
    }
    // A process that never started still reports a normal exit with code 0, so the start failure
    // needs its own test.
    const bool exited = process->error() != QProcess::FailedToStart && process->exitStatus() == QProcess::NormalExit
        && process->exitCode() == 0;
    QFile pdf(convertedPath(converted));
    if (exited && pdf.open(QIODevice::ReadOnly)) {
        m_pdf->setData(pdf.readAll());
        setState(State::showing);
        return;
    }
    if (timedOut) {
        setState(
            State::noPreview, QStringLiteral("No preview: LibreOffice took too long to convert the Word document."));
        return;
    }
    const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
    qCWarning(lcExport).noquote() << QStringLiteral("LibreOffice could not convert %1 to PDF: %2")
                                         .arg(converted, output.isEmpty() ? process->errorString() : output);
    setState(State::noPreview, QStringLiteral("No preview: LibreOffice could not convert the Word document."));
}

void PreviewWord::conversionTimedOut()
{
    if (!m_process)
        return;
    // Set before the kill, so that conversionFinished, which does the rest, can tell a timeout
    // from a crash.
    m_timedOut = true;
    killConversion();
}

void PreviewWord::killConversion()
{
    // The child made itself the leader of its group, so the negated id reaches the whole group.
    // The id is 0 when nothing runs, and signalling 0 would hit this program's own group.
    const qint64 pid = m_process->processId();
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    // Also when the group did not exist yet.
    m_process->kill();
}

void PreviewWord::stopConversion()
{
    if (!m_process)
        return;
    // Disconnected first, or the wait below would run conversionFinished, which could start the
    // next conversion.
    m_process->disconnect(this);
    killConversion();
    m_process->waitForFinished(5000);
    delete std::exchange(m_process, nullptr);
    const QString converting = std::exchange(m_convertingPath, QString());
    if (converting != m_filePath)
        removePreviewFolder(converting);
}

void PreviewWord::setState(State state, const QString& message)
{
    m_message->setText(message);
    m_stack->setCurrentWidget(state == State::showing ? static_cast<QWidget*>(m_pdf) : m_message);
    // The text and the visible side are updated even when the state stays the same, as when a
    // second document arrives during a conversion; only the signal is held back.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace lumivarka

// A web host still running when the program ends, owned the way a closed
// editor's compute side is as the program quits: by the application object,
// which deletes it after the web engine has shut down. The program must end
// without a crash.
//
// Exits with 0 when it ended cleanly, 2 when the page never got ready.

#include "computeweb/ComputeWebHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

using namespace lumivarka;

namespace {

// Stops its host when deleted, as the editor's compute side does.
class HostOwner final : public QObject {
public:
    HostOwner(const QString& engines, QObject* parent)
        : QObject(parent)
        , host(std::make_unique<ComputeWebHost>(ComputeConfiguration{}, ComputeWebHost::defaultStartTimeout, engines))
    {
    }
    ~HostOwner() override { host->stop(); }

    std::unique_ptr<ComputeWebHost> host;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The page needs no engine to get ready.
    QTemporaryDir engines;
    auto* owner = new HostOwner(engines.path(), &app);
    bool ready = false;
    owner->host->start([&ready](const std::expected<void, ComputeError>& result) { ready = result.has_value(); });
    QElapsedTimer waited;
    waited.start();
    while (!ready && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return ready ? 0 : 2;
}

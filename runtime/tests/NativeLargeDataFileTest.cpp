// A data file of some hundred megabytes sent to a real native Python worker:
// it arrives whole, and the application holds a few pieces of it at a time,
// never the file.

#include "NativeWorkerSession.h"

#include "compute/WorkerKernel.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <iostream>
#include <malloc.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Qt::StringLiterals;
using namespace lumivarka;
using namespace lumivarka::testing;

namespace {

// The bytes this process has allocated and not freed: under the address
// sanitizer its allocator's count (its resident size also holds the
// quarantine of freed blocks), else malloc's.
double heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return double(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
#endif
}

// The process's peak resident size since the last restartPeak(), in bytes.
[[maybe_unused]] double peakResident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    return 0;
}

double resident()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    return 0;
}

void restartPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A sparse file of `size` bytes with a few marks at places a piece boundary
// or a lost piece would disturb; its SHA-256 in lower-case hex.
QString makeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    for (const qint64 at : {qint64(0), qint64(1024 * 1024 - 3), size / 2 + 11, size - 20}) {
        file.seek(at);
        file.write("mark" + QByteArray::number(at));
    }
    file.close();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

TEST(NativeLargeDataFileTest, ALargeFileArrivesWholeWhileTheAppHoldsAFewPiecesOfIt)
{
    const WorkerProgram program = WorkerProgram::python();
    if (program.missing)
        GTEST_SKIP() << program.missing->toStdString();
    QTemporaryDir files;
    QTemporaryDir dataRoot;
    const qint64 size = 256LL * 1024 * 1024 + 12'345;
    const QString local = files.filePath(u"big.bin"_s);
    const QString expected = makeSparseFile(local, size);
    ASSERT_FALSE(expected.isEmpty());

    auto preparation = std::make_shared<FixedPreparation>();
    QMap<QString, QString> environment = inheritedEnvironment();
    environment.insert(u"LUMIVARKA_DATA_ROOT"_s, dataRoot.path());
    preparation->answer = PreparedNativeRuntime{
        .executable = program.interpreter, .arguments = program.arguments, .environment = environment};
    auto transport = std::make_shared<NativeProcessTransport>(preparation);
    WorkerKernel kernel(ComputeLanguage::python, transport);
    transport->setMessageHandler([&kernel](const ComputeMessage& message) { kernel.receive(message); });

    std::optional<std::expected<void, ComputeError>> warmed;
    kernel.warmUp([&warmed](std::expected<void, ComputeError> outcome) { warmed = outcome; });
    ASSERT_TRUE(spinUntil([&] { return warmed.has_value(); }));
    ASSERT_TRUE(*warmed) << warmed->error().message().toStdString();

    restartPeak();
    const double heapBefore = heapInUse();
    const double residentBefore = resident();
    double heapPeak = 0;
    qint64 lastProgress = 0;
    int pieces = 0;
    std::optional<std::expected<void, ComputeError>> written;
    kernel.writeFileFrom(
        u"/data/big.bin"_s, local, [&written](std::expected<void, ComputeError> outcome) { written = outcome; },
        [&](qint64 done, qint64 total) {
            EXPECT_EQ(total, size);
            EXPECT_GT(done, lastProgress);
            lastProgress = done;
            ++pieces;
            heapPeak = std::max(heapPeak, heapInUse() - heapBefore);
        });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(spinUntil([&] { return written.has_value(); }, std::chrono::minutes(10)));
    std::cout << "Sent " << size / (1024 * 1024) << " MB in " << pieces << " pieces in " << clock.elapsed() / 1000.0
              << " s\n";
    ASSERT_TRUE(*written) << written->error().message().toStdString();
    EXPECT_EQ(lastProgress, size);
    EXPECT_GE(pieces, int(size / WorkerKernel::defaultFilePieceBytes));

    // What the application held between pieces is a few pieces' worth.
    constexpr double megabyte = 1024 * 1024;
    EXPECT_LT(heapPeak / megabyte, 32) << "the file is " << size / megabyte << " MB";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT((peakResident() - residentBefore) / megabyte, 64);
#else
    (void)residentBefore;
#endif

    const std::shared_ptr<ComputeRunStream> run
        = kernel.run(u"import hashlib, os\n"
                     "h = hashlib.sha256()\n"
                     "with open('/data/big.bin', 'rb') as f:\n"
                     "    for piece in iter(lambda: f.read(1 << 20), b''):\n"
                     "        h.update(piece)\n"
                     "print(os.path.getsize('/data/big.bin'), h.hexdigest())\n"_s,
            std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return run->isFinished(); }));
    QString printed;
    for (const ComputeEvent& event : run->events()) {
        if (event.kind == ComputeEvent::Kind::stdoutText)
            printed += event.text;
        if (event.kind == ComputeEvent::Kind::failed)
            ADD_FAILURE() << event.error.message().toStdString();
    }
    EXPECT_EQ(printed.trimmed(), QString::number(size) + u' ' + expected);
    transport->stop();
}

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lumivarka"));
    QApplication::setApplicationName(QStringLiteral("Lumivarka"));
    QApplication::setApplicationVersion(QStringLiteral(LUMIVARKA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lumivarka: write scholarly manuscripts."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumivarka"));
    auto* notice = new QLabel(QStringLiteral("Lumivarka %1").arg(QApplication::applicationVersion()), &window);
    notice->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(notice);
    window.resize(900, 1100);
    window.show();
    return QApplication::exec();
}

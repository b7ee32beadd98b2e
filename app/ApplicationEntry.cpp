#include "app/ApplicationEntry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QMainWindow>

using namespace Qt::StringLiterals;

namespace lumivarka {

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(u"Lumivarka"_s);
    QApplication::setApplicationName(u"Lumivarka"_s);
    QApplication::setApplicationVersion(QStringLiteral(LUMIVARKA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Lumivarka: write scholarly manuscripts."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(u"Lumivarka"_s);
    auto* notice = new QLabel(u"Lumivarka %1"_s.arg(QApplication::applicationVersion()), &window);
    notice->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(notice);
    window.resize(900, 1100);
    window.show();
    return QApplication::exec();
}

} // namespace lumivarka

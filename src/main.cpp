// CorvaneRV: commissioning and tuning tool for one servo drive.
#include "app/outputwnd.h"
#include "platform/profile.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(platform::AppTitle());
    QApplication::setOrganizationName(platform::ProfileKey());

    QMainWindow window;
    window.setWindowTitle(platform::AppTitle());
    auto* home = new QLabel(QStringLiteral("CorvaneRV"), &window);
    home->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(home);
    auto* output = new COutputWnd(&window);
    window.addDockWidget(Qt::BottomDockWidgetArea, output);
    window.resize(1024, 700);
    window.show();
    return app.exec();
}

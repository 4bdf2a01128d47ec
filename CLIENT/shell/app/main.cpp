#include "ClientApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The embedded web pages share their GL contexts with the application's; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    CClientApp theApp;
    return theApp.Run(QCoreApplication::arguments());
}

#include "ClientApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CClientApp theApp;
    return theApp.Run(QCoreApplication::arguments());
}

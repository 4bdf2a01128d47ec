/*
 * Starts Qt, shows an empty window and runs the event loop until exit.
 */
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vorlan"));
    window.resize(260, 560);
    window.show();
    return app.exec();
}

// The anchor of the login window's memory: the least a Qt program showing one web page in the program's web
// engine takes. It is as lean as the engine goes: the page draws in software, with no GL integration, so
// no GL driver is mapped and no GPU process starts. Usage: web_page_window <address>
#include <QApplication>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <address>\n", argv[0]);
        return 2;
    }
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(200, 60);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}

#include "EngineView.h"

#include <QQuickWindow>

extern "C" __attribute__((visibility("default"))) IWebView* VorCreateWebView(QWidget* parent, IWebViewHost* host)
{
    // The view draws through Qt Quick, whose scene graph takes its graphics interface once, before its first
    // window: in software, as the program's pages need no GL.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return new CEngineView(parent, *host);
}

#include "EngineView.h"

extern "C" __attribute__((visibility("default"))) IWebView* VorCreateWebView(QWidget* parent, IWebViewHost* host)
{
    return new CEngineView(parent, *host);
}

#pragma once

class CSkinStatic;
class QSize;
class QWidget;

// The small "正在加载...." label the web pages show over the browser while a page loads.
CSkinStatic* CreateLoadingTip(QWidget* parent);
// Centres the tip (80 by 16) in a client area of that size.
void CentreLoadingTip(CSkinStatic& tip, const QSize& client);

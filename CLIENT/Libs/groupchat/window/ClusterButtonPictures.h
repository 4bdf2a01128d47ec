#pragma once

#include <functional>
#include <initializer_list>

class CBitmapRgnButton;
class QString;
class QWidget;

// A toolbar button's normal, pressed and hover pictures from the library's own, ":/groupchat/<name>_<look>.bmp";
// false (logged) when one cannot be read.
bool LoadClusterButtonPictures(CBitmapRgnButton& button, const QString& name);

// One picture button of a bar: the id it reports, its tooltip (UTF-8) and its pictures' name.
struct ClusterBarButton {
    int id;
    const char* tip;
    const char* picture;
};

// The bar's picture buttons in order, each named namePrefix and its id; a click calls onClick with the id.
void AddClusterBarButtons(QWidget& bar, const QString& namePrefix, std::initializer_list<ClusterBarButton> buttons,
                          const std::function<void(int)>& onClick);

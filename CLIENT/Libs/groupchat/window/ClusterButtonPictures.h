#pragma once

class CBitmapRgnButton;
class QString;

// A toolbar button's normal, pressed and hover pictures from the library's own, ":/groupchat/<name>_<look>.bmp";
// false (logged) when one cannot be read.
bool LoadClusterButtonPictures(CBitmapRgnButton& button, const QString& name);

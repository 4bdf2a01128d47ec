#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QImage>
#include <QPainter>
#include <QString>

// The system's visual styles as the toolkit asks for them. This platform has no visual-style library,
// so every call gives its fallback: Open and the queries FALSE, no bitmap, E_FAIL from the drawing
// pass-throughs; callers then draw in the classic look. Open and the queries are virtual so that a
// test can stand in for a visual style.
class ThemeApi {
public:
    using HTHEME = void*;
    using HRESULT = std::int32_t;
    static constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

    struct MARGINS {
        int cxLeftWidth = 0;
        int cxRightWidth = 0;
        int cyTopHeight = 0;
        int cyBottomHeight = 0;
    };

    ThemeApi();
    virtual ~ThemeApi();

    void Release();
    virtual BOOL Open(HWND window, const QString& className);
    void Close();
    bool IsOpen() const { return m_theme != nullptr; }

    virtual BOOL GetColor(int part, int state, int property, COLORREF& colour) const;
    virtual BOOL GetEnumValue(int part, int state, int property, int& value) const;
    virtual BOOL GetInt(int part, int state, int property, int& value) const;
    virtual BOOL GetMargins(int part, int state, int property, MARGINS& margins) const;
    virtual BOOL GetFilename(int part, int state, int property, QString& fileName) const;
    BOOL GetCurrentThemeName(QString& fileName, QString& colourName, QString& sizeName) const;

    // A bitmap of the current style file by its resource name; null without a style file.
    virtual QImage LoadThemeBitmap(const QString& name) const;

    HTHEME OpenThemeData(HWND window, const QString& className) const;
    HRESULT CloseThemeData(HTHEME theme) const;
    HRESULT DrawThemeBackground(HTHEME theme, QPainter& p, int part, int state, const QRect& rect,
        const QRect* clip) const;
    BOOL IsAppThemed() const;

private:
    HTHEME m_theme = nullptr;
};

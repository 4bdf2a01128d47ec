/*
 * Gives fixed fallback answers to visual-style requests around a single theme handle. Open asks
 * OpenThemeData for the handle and Close gives it up; Release and the destructor both end in
 * Close.
 */
#include "ThemeApi.h"

ThemeApi::ThemeApi()
{
    Release();
}

ThemeApi::~ThemeApi()
{
    Release();
}

void ThemeApi::Release()
{
    Close();
}

// Also refuses while a handle is held, so a caller must Close before opening another class.
BOOL ThemeApi::Open(HWND window, const QString& className)
{
    // Without a visual-style library there is no theme to open.
    if (window == 0 || m_theme)
        return FALSE;
    m_theme = OpenThemeData(window, className);
    return m_theme ? TRUE : FALSE;
}

void ThemeApi::Close()
{
    if (m_theme)
        CloseThemeData(m_theme);
    // Cleared so that a later Close, such as the destructor's, does not close the same handle
    // twice.
    m_theme = nullptr;
}

// As in the other queries, the output argument is left unchanged, so callers must test the result
// first.
BOOL ThemeApi::GetColor(int, int, int, COLORREF&) const
{
    return FALSE;
}

BOOL ThemeApi::GetEnumValue(int, int, int, int&) const
{
    return FALSE;
}

BOOL ThemeApi::GetInt(int, int, int, int&) const
{
    return FALSE;
}

BOOL ThemeApi::GetMargins(int, int, int, MARGINS&) const
{
    return FALSE;
}

BOOL ThemeApi::GetFilename(int, int, int, QString&) const
{
    return FALSE;
}

BOOL ThemeApi::GetCurrentThemeName(QString&, QString&, QString&) const
{
    return FALSE;
}

QImage ThemeApi::LoadThemeBitmap(const QString&) const
{
    return {};
}

ThemeApi::HTHEME ThemeApi::OpenThemeData(HWND, const QString&) const
{
    return nullptr;
}

ThemeApi::HRESULT ThemeApi::CloseThemeData(HTHEME) const
{
    return E_FAIL;
}

ThemeApi::HRESULT ThemeApi::DrawThemeBackground(HTHEME, QPainter&, int, int, const QRect&, const QRect*) const
{
    return E_FAIL;
}

BOOL ThemeApi::IsAppThemed() const
{
    return FALSE;
}

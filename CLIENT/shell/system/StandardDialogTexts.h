#pragma once

#include <QTranslator>

#include <memory>

// While it lives, Qt's own Chinese texts (qtbase_zh_CN from Qt's translations folder) are installed, so the
// standard dialogs -- font, colour, file chooser and their questions -- speak the program's language. Without
// the translations installed it logs one line and the dialogs stay in English.
class CStandardDialogTexts {
public:
    CStandardDialogTexts();
    ~CStandardDialogTexts();
    CStandardDialogTexts(const CStandardDialogTexts&) = delete;
    CStandardDialogTexts& operator=(const CStandardDialogTexts&) = delete;

    bool Loaded() const { return m_translator != nullptr; }

private:
    std::unique_ptr<QTranslator> m_translator;
};

/*
 * Ties an installed Qt translator to the object's life; after a failed load m_translator stays
 * null and the destructor removes nothing.
 */
#include "StandardDialogTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

CStandardDialogTexts::CStandardDialogTexts()
{
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qWarning("Qt's Chinese translations are missing in %s; the standard dialogs stay in English",
                 qUtf8Printable(folder));
        return;
    }
    // Qt doesn't take ownership here, so m_translator must keep the translator alive until it is
    // removed.
    QCoreApplication::installTranslator(translator.get());
    m_translator = std::move(translator);
}

CStandardDialogTexts::~CStandardDialogTexts()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

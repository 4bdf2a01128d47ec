#pragma once

#include <QString>

#include <array>

// The texts the library's windows show, filled once.
struct ParaTextTable {
    QString caption;
    std::array<QString, 5> settingsPages;
    QString remarkTab;
    std::array<QString, 2> proxyKinds;
    QString remarkSaved;
    QString remarkRefused;
    QString remarkNoAnswer;
};

const ParaTextTable& ParaTexts();

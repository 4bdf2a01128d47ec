// A test target's precompiled headers: the common set, the test frameworks and Qt's test helpers.
#include "VorPch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(QT_CORE_LIB)
#include <QtCore/QTemporaryDir>
#endif

#if defined(QT_TESTLIB_LIB)
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#endif

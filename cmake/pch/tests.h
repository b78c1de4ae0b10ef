// Precompiled for the test suites, their support library and the development server: the
// library's set plus Qt Test.
#pragma once

#include "library.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

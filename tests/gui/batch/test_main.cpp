/*
 * Entry point: parses the gtest flags, then runs all tests through RunWidgetTests.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "qt_test_support.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return korvex::testing::RunWidgetTests(argc, argv, [] { return RUN_ALL_TESTS(); });
}

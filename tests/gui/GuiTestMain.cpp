// GoogleTest over a QApplication; listing the tests needs no display, so it makes none.
#include "services/qt/QtTranslations.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    LoadQtTranslations();
    return RUN_ALL_TESTS();
}

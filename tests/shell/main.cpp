// SPDX-License-Identifier: GPL-3.0-or-later
// The tests of the command line, the sockets and the files: an event loop, and no widget.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

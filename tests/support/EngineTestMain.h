// main() for a test suite that runs on one engine, named by the first argument
// ("sqlite" or "postgresql"); the remaining arguments go to Qt Test. A suite whose binary is
// also a child process of its own calls runOnEngine after its child's modes.
#pragma once

#include "data/Schema.h"

#include <QCoreApplication>
#include <QTest>
#include <cstring>
#include <vector>

namespace varko::test {

template <class TestClass> int runOnEngine(int argc, char** argv)
{
    Engine engine = Engine::SQLite;
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "postgresql") == 0)
            engine = Engine::PostgreSQL;
        else if (std::strcmp(argv[i], "sqlite") != 0)
            args.push_back(argv[i]);
    }
    TestClass tc(engine);
    return QTest::qExec(&tc, int(args.size()), args.data());
}

} // namespace varko::test

#define VARKO_ENGINE_TEST_MAIN(AppClass, TestClass)                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        AppClass app(argc, argv);                                                                  \
        return varko::test::runOnEngine<TestClass>(argc, argv);                                    \
    }

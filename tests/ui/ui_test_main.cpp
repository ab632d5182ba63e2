// ui_test [SUITE] [QTest options]: runs one suite, or every suite.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <vector>

#include "ui_suites.h"

namespace tessary::testing {
std::map<std::string, SuiteFactory>& Suites() {
  static std::map<std::string, SuiteFactory> suites;
  return suites;
}
}  // namespace tessary::testing

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The user's settings (recent files) go to a folder of this run only.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  std::vector<char*> args(argv, argv + argc);
  std::string only;
  if (args.size() > 1 && args[1][0] != '-') {
    only = args[1];
    args.erase(args.begin() + 1);
  }
  int failed = 0;
  bool ran = false;
  for (auto& [name, factory] : tessary::testing::Suites()) {
    if (!only.empty() && name != only) continue;
    ran = true;
    std::unique_ptr<QObject> suite(factory());
    failed += QTest::qExec(suite.get(), static_cast<int>(args.size()), args.data());
  }
  if (!ran) {
    std::fprintf(stderr, "no suite named %s\n", only.c_str());
    return 2;
  }
  return failed ? 1 : 0;
}

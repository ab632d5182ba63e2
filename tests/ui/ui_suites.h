#pragma once

// Every test class of the GUI test executable registers itself here; the
// executable runs one suite by name, or all of them.

#include <QObject>
#include <functional>
#include <map>
#include <string>

namespace tessary::testing {

using SuiteFactory = std::function<QObject*()>;
std::map<std::string, SuiteFactory>& Suites();

struct SuiteRegistrar {
  SuiteRegistrar(const char* name, SuiteFactory factory) { Suites().emplace(name, std::move(factory)); }
};

}  // namespace tessary::testing

#define TESSARY_UI_SUITE(Class)                                \
  static ::tessary::testing::SuiteRegistrar registrar_##Class( \
      #Class, [] { return static_cast<QObject*>(new Class); })

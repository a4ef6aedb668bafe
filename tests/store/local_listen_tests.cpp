#include "listen_conformance.h"
#include "local_fixture.h"

namespace korvane::testing {

using namespace korvane::store;
using namespace korvane::testing::localstore;

namespace {

// Each test's store: a fresh file that every handle of the test opens.
QString& listenStorePath() {
    static QString path;
    return path;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Embedded, ListenConformance,
                         ::testing::Values(ListenBackendFactory{
                             "Embedded", [] { listenStorePath() = freshPath(); },
                             []() -> std::shared_ptr<Backend> {
                                 auto b = openLocalBackend(listenStorePath());
                                 EXPECT_TRUE(b.has_value()) << b.error().text().toStdString();
                                 return b.value_or(nullptr);
                             }}),
                         listenFactoryName);

}  // namespace korvane::testing

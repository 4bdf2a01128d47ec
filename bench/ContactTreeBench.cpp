// The contact tree with 10,000 contacts in 50 groups while every contact's presence changes once:
// applied as one burst (one announcement and one re-sort per group) and change by change.
#include "ContactTreeHost.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 200;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "contacts_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

struct Fixture {
    Fixture()
    {
        tree.resize(260, 700);
        host.AttachContactTree(&tree, nullptr, nullptr, nullptr);
        host.InitContactTreeRoots();
        for (int g = 0; g < kGroups; ++g) {
            auto group = std::make_unique<UserRecord>();
            group->uid = 250 + static_cast<std::uint32_t>(g);
            SetRecordText(group->nick, "group" + std::to_string(g));
            host.m_listGroups.push_back(std::move(group));
        }
        for (int i = 0; i < kGroups * kPerGroup; ++i) {
            auto contact = std::make_unique<UserRecord>();
            contact->uid = 100000 + static_cast<std::uint32_t>(i);
            SetRecordText(contact->nick, "contact" + std::to_string(i));
            SetRecordText(contact->group, "group" + std::to_string(i % kGroups));
            host.m_listContacts.push_back(std::move(contact));
        }
        host.FillContactTree();
        tree.expandAll();
        tree.show();
        QApplication::processEvents();
    }

    // Every contact once: to "online" on even rounds, to "logout" on odd ones.
    std::vector<PresenceChange> Round()
    {
        const char* status = (m_round++ % 2 == 0) ? "online" : "logout";
        std::vector<PresenceChange> changes;
        changes.reserve(host.m_listContacts.size());
        for (const auto& contact : host.m_listContacts)
            changes.push_back({contact->uid, status, "10.0.0.1"});
        return changes;
    }

    CContactTreeCtrl tree;
    CContactTreeHost host;
    int m_round = 0;
};

void BM_PresenceBurstBatched(benchmark::State& state)
{
    App();
    Fixture fixture;
    for (auto _ : state) {
        fixture.host.UpdateTreeUsers(fixture.Round());
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}

void BM_PresenceBurstUnbatched(benchmark::State& state)
{
    App();
    Fixture fixture;
    for (auto _ : state) {
        for (const PresenceChange& change : fixture.Round())
            fixture.host.UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}

} // namespace

BENCHMARK(BM_PresenceBurstBatched)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PresenceBurstUnbatched)->Unit(benchmark::kMillisecond)->Iterations(2);

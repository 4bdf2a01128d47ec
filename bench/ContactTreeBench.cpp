// The contact tree with 10,000 contacts in 50 groups while every contact's presence changes once:
// applied as one burst (one announcement and one re-sort per group) and change by change. The last
// benchmark times both turn about in one run and gives their ratio per change (the goal: one at a
// time within 5x of the burst) and the burst's hold on the thread, view update included (under 50 ms).
#include "ContactTreeHost.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_OneAtATimeAgainstBatched(benchmark::State& state)
{
    App();
    Fixture fixture;
    using Clock = std::chrono::steady_clock;
    std::vector<double> batched;
    std::vector<double> single;
    for (auto _ : state) {
        auto t0 = Clock::now();
        fixture.host.UpdateTreeUsers(fixture.Round());
        QApplication::processEvents();
        auto t1 = Clock::now();
        batched.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        const std::vector<PresenceChange> round = fixture.Round();
        t0 = Clock::now();
        for (const PresenceChange& change : round)
            fixture.host.UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());
        QApplication::processEvents();
        t1 = Clock::now();
        single.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    constexpr double kChanges = kGroups * kPerGroup;
    state.counters["burst_ms"] = Median(batched);
    state.counters["batched_us_per_change"] = Median(batched) * 1000 / kChanges;
    state.counters["single_us_per_change"] = Median(single) * 1000 / kChanges;
    state.counters["single_per_batched"] = Median(single) / std::max(Median(batched), 1e-9);
}

} // namespace

BENCHMARK(BM_OneAtATimeAgainstBatched)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_PresenceBurstBatched)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PresenceBurstUnbatched)->Unit(benchmark::kMillisecond)->Iterations(2);

// The contact tree with 10,000 contacts in 50 groups while every contact's presence changes once:
// applied as one burst (one announcement and one re-sort per group) and change by change, and the
// burst against the same tree in a QStandardItemModel under a QTreeView, timed turn about in one run.
// The application lives in main, so that it is gone before the libraries' own teardown runs.
#include "BenchRow.h"
#include "ContactTreeHost.h"
#include "ThreadCpuTime.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 200;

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
    Fixture fixture;
    for (auto _ : state) {
        fixture.host.UpdateTreeUsers(fixture.Round());
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}

void BM_PresenceBurstUnbatched(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        for (const PresenceChange& change : fixture.Round())
            fixture.host.UpdateTreeUser(change.uid, change.status.c_str(), change.uip.c_str());
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kGroups * kPerGroup);
}

// The anchor: the same groups and contacts as plain items, each change setting its item's icon and sort
// key unannounced, then one sort of the model (one layout change for the view) and the touched groups'
// counters.
class PlainTree {
public:
    PlainTree()
    {
        QPixmap online(16, 16);
        online.fill(Qt::green);
        QPixmap offline(16, 16);
        offline.fill(Qt::gray);
        m_icons[0] = QIcon(online);
        m_icons[1] = QIcon(offline);
        m_model.setSortRole(kSortRole);
        for (int g = 0; g < kGroups; ++g) {
            auto* group = new QStandardItem(Label(g, 0));
            group->setData(g, kSortRole);
            m_model.appendRow(group);
            m_groups.push_back(group);
        }
        m_online.assign(kGroups, 0);
        m_presence.assign(kGroups * kPerGroup, 1);
        for (int i = 0; i < kGroups * kPerGroup; ++i) {
            auto* item = new QStandardItem(m_icons[1], QStringLiteral("contact%1").arg(i));
            item->setData(SortKey(1, i), kSortRole);
            m_groups[static_cast<std::size_t>(i % kGroups)]->appendRow(item);
            m_items.insert(100000u + static_cast<std::uint32_t>(i), item);
        }
        m_view.setModel(&m_model);
        m_view.resize(260, 700);
        m_view.expandAll();
        m_view.show();
        QApplication::processEvents();
    }

    void Apply(const std::vector<PresenceChange>& changes)
    {
        std::vector<bool> touched(kGroups, false);
        // The items change unannounced; the sort's one layout change tells the view of all of them.
        m_model.blockSignals(true);
        for (const PresenceChange& change : changes) {
            QStandardItem* item = m_items.value(change.uid);
            if (!item)
                continue;
            const int index = static_cast<int>(change.uid - 100000u);
            const int presence = change.status == "online" ? 0 : 1;
            const int group = index % kGroups;
            if (presence == m_presence[static_cast<std::size_t>(index)])
                continue;
            m_online[static_cast<std::size_t>(group)] += presence == 0 ? 1 : -1;
            m_presence[static_cast<std::size_t>(index)] = presence;
            item->setIcon(m_icons[presence]);
            item->setData(SortKey(presence, index), kSortRole);
            touched[static_cast<std::size_t>(group)] = true;
        }
        m_model.blockSignals(false);
        m_model.sort(0);
        for (int g = 0; g < kGroups; ++g) {
            if (touched[static_cast<std::size_t>(g)])
                m_groups[static_cast<std::size_t>(g)]->setText(Label(g, m_online[static_cast<std::size_t>(g)]));
        }
    }

private:
    static constexpr int kSortRole = Qt::UserRole + 1;
    static int SortKey(int presence, int index) { return presence * kGroups * kPerGroup + index; }
    static QString Label(int group, int online)
    {
        return QStringLiteral("group%1 [%2/%3]").arg(group).arg(online).arg(kPerGroup);
    }

    QStandardItemModel m_model;
    QTreeView m_view;
    QIcon m_icons[2];
    std::vector<QStandardItem*> m_groups;
    std::vector<int> m_online;
    std::vector<int> m_presence;
    QHash<std::uint32_t, QStandardItem*> m_items;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_OneAtATimeAgainstBatched(benchmark::State& state)
{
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

// The burst through the product's tree against the plain tree, turn about, in processor time of this (the
// window's) thread, so that other programs on the machine do not count: the whole burst with the view
// updated; and the longest the product held the thread in one call (the goal: 16 ms, one frame).
void BM_BurstAgainstTreeView(benchmark::State& state)
{
    Fixture fixture;
    PlainTree plain;
    std::vector<double> product;
    std::vector<double> anchor;
    for (auto _ : state) {
        const std::vector<PresenceChange> round = fixture.Round();
        double t0 = ThreadCpuSeconds();
        fixture.host.UpdateTreeUsers(round);
        QApplication::processEvents();
        product.push_back((ThreadCpuSeconds() - t0) * 1e3);
        t0 = ThreadCpuSeconds();
        plain.Apply(round);
        QApplication::processEvents();
        anchor.push_back((ThreadCpuSeconds() - t0) * 1e3);
    }
    const double productMs = Median(product);
    const double anchorMs = Median(anchor);
    ReportRow(state, {"QTreeView + QStandardItemModel burst", "ms CPU", productMs, anchorMs,
                      anchorMs / std::max(productMs, 1e-9), 1.0});
}

void BM_BurstLongestHold(benchmark::State& state)
{
    Fixture fixture;
    double longest = 0;
    for (auto _ : state) {
        const std::vector<PresenceChange> round = fixture.Round();
        const double t0 = ThreadCpuSeconds();
        fixture.host.UpdateTreeUsers(round);
        longest = std::max(longest, (ThreadCpuSeconds() - t0) * 1e3);
        QApplication::processEvents();
    }
    ReportRow(state, {"one frame (16 ms)", "ms CPU", longest, 16.0, 16.0 / std::max(longest, 1e-9), 16.0, true});
}

} // namespace

BENCHMARK(BM_BurstAgainstTreeView)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_BurstLongestHold)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_OneAtATimeAgainstBatched)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_PresenceBurstBatched)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PresenceBurstUnbatched)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The contact tree with 10,000 contacts in 50 groups (and 50,000 for the large rows) while every
// contact's presence changes once: applied as one burst (a slice per turn of the event loop, one
// announcement and one re-sort per group and slice) and change by change, against the same tree as a QStandardItemModel
// and as a tuned custom model (TunedContactTree.h) under a QTreeView, timed turn about in one run; and the memory each
// tree takes to build, each side in a fresh copy of this program. The application lives in main, so that it is gone
// before the libraries' own teardown runs.
#include "BenchRow.h"
#include "ContactTreeHost.h"
#include "ThreadCpuTime.h"
#include "TunedContactTree.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 200;
constexpr int kLargePerGroup = 1000;
constexpr char kMemoryArgument[] = "--tree-memory=";

std::uint32_t ContactUid(int i)
{
    return 100000 + static_cast<std::uint32_t>(i);
}

std::string ContactName(int i)
{
    return "contact" + std::to_string(i);
}

// The program's lists of groups and contacts, as the server's lists leave them.
void FillLists(CContactTreeHost& host, int perGroup)
{
    for (int g = 0; g < kGroups; ++g) {
        auto group = std::make_unique<UserRecord>();
        group->uid = 250 + static_cast<std::uint32_t>(g);
        SetRecordText(group->nick, "group" + std::to_string(g));
        host.m_listGroups.push_back(std::move(group));
    }
    for (int i = 0; i < kGroups * perGroup; ++i) {
        auto contact = std::make_unique<UserRecord>();
        contact->uid = ContactUid(i);
        SetRecordText(contact->nick, ContactName(i));
        SetRecordText(contact->group, "group" + std::to_string(i % kGroups));
        host.m_listContacts.push_back(std::move(contact));
    }
}

void BuildTree(CContactTreeHost& host, CContactTreeCtrl& tree)
{
    tree.resize(260, 700);
    host.AttachContactTree(&tree, nullptr, nullptr, nullptr);
    host.InitContactTreeRoots();
    host.FillContactTree();
    tree.expandAll();
    tree.show();
    QApplication::processEvents();
}

std::vector<TunedContactTree::Input> TunedInput(int perGroup)
{
    std::vector<TunedContactTree::Input> contacts;
    contacts.reserve(static_cast<std::size_t>(kGroups * perGroup));
    for (int i = 0; i < kGroups * perGroup; ++i)
        contacts.push_back({ContactUid(i), ContactName(i), i % kGroups});
    return contacts;
}

struct Fixture {
    explicit Fixture(int perGroup = kPerGroup)
    {
        FillLists(host, perGroup);
        BuildTree(host, tree);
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

// A burst through the entry point the program's presence rounds take, then the turns of the event loop
// it takes to land (slices and the view's updates): the longest turn in CPU time of this (the window's)
// thread, in ms.
double LandBurst(CContactTreeHost& host, std::vector<PresenceChange> changes)
{
    double t0 = ThreadCpuSeconds();
    host.UpdateTreeUsers(std::move(changes));
    double longest = ThreadCpuSeconds() - t0;
    bool last = false;
    while (!last) {
        last = host.PendingPresence().empty();
        t0 = ThreadCpuSeconds();
        QApplication::processEvents();
        longest = std::max(longest, ThreadCpuSeconds() - t0);
    }
    return longest * 1e3;
}

void BM_PresenceBurstBatched(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        LandBurst(fixture.host, fixture.Round());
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
        LandBurst(fixture.host, fixture.Round());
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
        std::vector<PresenceChange> given = round;
        double t0 = ThreadCpuSeconds();
        LandBurst(fixture.host, std::move(given));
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
    for (auto _ : state)
        longest = std::max(longest, LandBurst(fixture.host, fixture.Round()));
    ReportRow(state, {"one frame (16 ms)", "ms CPU", longest, 16.0, 16.0 / std::max(longest, 1e-9), 16.0, true});
}

std::vector<std::pair<std::uint32_t, std::string_view>> TunedRound(const std::vector<PresenceChange>& round)
{
    std::vector<std::pair<std::uint32_t, std::string_view>> changes;
    changes.reserve(round.size());
    for (const PresenceChange& change : round)
        changes.emplace_back(change.uid, change.status);
    return changes;
}

// Every contact's change told to the tree one at a time, as the program's presence rounds tell a lone
// change, each announced to the view as it is made, then the view brought up to date: the product's tree
// against the tuned model, in CPU time of the window's thread, turn about.
void BM_OneChangeAgainstTunedModel(benchmark::State& state)
{
    Fixture fixture;
    TunedContactTree tuned(kGroups, TunedInput(kPerGroup));
    QApplication::processEvents();
    std::vector<double> product;
    std::vector<double> anchor;
    for (auto _ : state) {
        const std::vector<PresenceChange> round = fixture.Round();
        double t0 = ThreadCpuSeconds();
        for (const PresenceChange& change : round)
            fixture.host.UpdateTreeUsers({change});
        QApplication::processEvents();
        product.push_back((ThreadCpuSeconds() - t0) * 1e6 / static_cast<double>(round.size()));
        t0 = ThreadCpuSeconds();
        for (const auto& [uid, status] : TunedRound(round))
            tuned.Apply(uid, status);
        QApplication::processEvents();
        anchor.push_back((ThreadCpuSeconds() - t0) * 1e6 / static_cast<double>(round.size()));
    }
    const double productUs = Median(product);
    const double anchorUs = Median(anchor);
    ReportRow(state,
              {"tuned custom model under QTreeView, one change at a time", "us CPU per change", productUs, anchorUs,
               anchorUs / std::max(productUs, 1e-9), 0.7});
}

// 50,000 contacts, every one changing in one burst: the longest turn of the event loop the burst held the
// window's thread for, from the call that gives it to the view's last update, against one frame; the
// tuned model's burst and its view's update are told beside it.
void BM_LargeBurstHolds(benchmark::State& state)
{
    Fixture fixture(kLargePerGroup);
    TunedContactTree tuned(kGroups, TunedInput(kLargePerGroup));
    QApplication::processEvents();
    double longest = 0;
    double tunedCall = 0;
    double tunedUpdate = 0;
    for (auto _ : state) {
        const std::vector<PresenceChange> round = fixture.Round();
        longest = std::max(longest, LandBurst(fixture.host, round));
        const double t0 = ThreadCpuSeconds();
        tuned.ApplyBurst(TunedRound(round));
        const double t1 = ThreadCpuSeconds();
        QApplication::processEvents();
        tunedCall = std::max(tunedCall, (t1 - t0) * 1e3);
        tunedUpdate = std::max(tunedUpdate, (ThreadCpuSeconds() - t1) * 1e3);
    }
    ReportRow(state,
              {"one frame (16 ms); the tuned model's burst " + std::to_string(tunedCall) + " ms and view "
                   + std::to_string(tunedUpdate) + " ms",
               "ms CPU", longest, 16.0, 16.0 / std::max(longest, 1e-9), 16.0, true,
               "50,000 contacts, the longest turn of one burst"});
}

double ResidentMegabytes()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = rollup.readLine(); !line.isEmpty(); line = rollup.readLine()) {
        if (line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// In a fresh copy of the program: the resident memory one side's tree of 50,000 contacts takes, from
// the contact list it is built from to the tree shown with every group open. The product's records
// are the program's lists, which it holds with or without the tree, as the anchor's input is.
int MeasureTreeMemory(const char* side)
{
    if (std::strcmp(side, "product") == 0) {
        CContactTreeHost host;
        FillLists(host, kLargePerGroup);
        QApplication::processEvents();
        const double before = ResidentMegabytes();
        CContactTreeCtrl tree;
        BuildTree(host, tree);
        std::printf("%.3f\n", ResidentMegabytes() - before);
        return 0;
    }
    const std::vector<TunedContactTree::Input> input = TunedInput(kLargePerGroup);
    QApplication::processEvents();
    const double before = ResidentMegabytes();
    TunedContactTree tuned(kGroups, input);
    QApplication::processEvents();
    std::printf("%.3f\n", ResidentMegabytes() - before);
    return 0;
}

double TreeMemoryOfCopy(const char* side)
{
    QProcess copy;
    copy.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kMemoryArgument) + QLatin1String(side)});
    if (!copy.waitForFinished(120000) || copy.exitCode() != 0)
        return 0;
    return copy.readAllStandardOutput().trimmed().toDouble();
}

void BM_LargeTreeMemory(benchmark::State& state)
{
    std::vector<double> product;
    std::vector<double> anchor;
    for (auto _ : state) {
        product.push_back(TreeMemoryOfCopy("product"));
        anchor.push_back(TreeMemoryOfCopy("anchor"));
    }
    const double productMb = Median(product);
    const double anchorMb = Median(anchor);
    ReportRow(state,
              {"tuned custom model under QTreeView", "MB", productMb, anchorMb, anchorMb / std::max(productMb, 1e-9),
               1 / 1.5, false, "50,000 contacts, memory to build the tree"});
}

} // namespace

BENCHMARK(BM_OneChangeAgainstTunedModel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeBurstHolds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeTreeMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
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
    if (argc == 2 && std::strncmp(argv[1], kMemoryArgument, std::strlen(kMemoryArgument)) == 0)
        return MeasureTreeMemory(argv[1] + std::strlen(kMemoryArgument));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

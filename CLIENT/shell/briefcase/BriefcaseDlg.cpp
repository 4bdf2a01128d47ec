/*
 * Shows the downloaded documents of the briefcase and runs its queries and downloads on worker
 * threads. The window is constructed, given its callbacks through SetMainWnd, and then filled by
 * Create, which loads the local documents and may start a query. A worker gets a copied job and
 * reports through the sink methods, which Post back to the window's thread, so widgets and the
 * worker list are touched there alone. A report of waiting documents enables the download button,
 * which in turn gates StartDownload. Closing sets m_bClosing, which silences late calls, and then
 * joins the workers.
 */
#include "BriefcaseDlg.h"

#include "BriefcaseRecords.h"
#include "BriefcaseSettingsDlg.h"
#include "ClientSettings.h"
#include "GbkText.h"
#include "Prompter.h"
#include "ServerFields.h"
#include "UserSettings.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

Q_LOGGING_CATEGORY(lcBriefcaseWindow, "vorlan.briefcase.window")

namespace fs = std::filesystem;

namespace {

// Ids under which AddButton registers the buttons. They also end up in the object names, so 1226
// gives "button1226".
constexpr int ID_QUERY = 1229;
constexpr int ID_DOWNLOAD = 1226;
constexpr int ID_OPEN_FOLDER = 1427;
constexpr int ID_OPEN_DOCUMENT = 1424;
constexpr int ID_DELETE_DOCUMENT = 1425;
constexpr int ID_DELETE_ALL = 1426;
constexpr int ID_SETTINGS = 1420;
constexpr int ID_CLOSE = 2;

const QString kCaptionWarning = QStringLiteral("警告");

// An unknown code gives an empty text, which OnTransferStatus takes as a sign to leave both the
// label and the download button alone.
QString StatusTextOf(int code)
{
    switch (code) {
    case BRIEFCASE_NONE_WAITING:
        return QStringLiteral("您没有公文在服务器上。");
    case BRIEFCASE_WAITING:
        return QStringLiteral("您有公文在服务器上,请点击“下载”按钮下载本机。");
    case BRIEFCASE_DELETED:
        return QStringLiteral("您已经删除了所有的保存在服务器上的公文。");
    case BRIEFCASE_DELETE_FAILED:
        return QStringLiteral("删除公文失败,清检查网络。");
    case BRIEFCASE_DOWNLOADING:
        return QStringLiteral("正在下载公文....");
    case BRIEFCASE_DOWNLOAD_FAILED:
        return QStringLiteral("下载公文失败,清检查网络。");
    case BRIEFCASE_DOWNLOAD_DONE:
        return QStringLiteral("下载公文完毕，请先查询再下载。");
    case BRIEFCASE_LOCAL_FILE_FAILED:
        return QStringLiteral("很抱歉，无法在本机保存公文，请检查公文保存路径是否可写。");
    case BRIEFCASE_STREAM_BROKEN:
        return QStringLiteral("很抱歉，下载过程发生异常，下载公文失败，请点击“查询”按钮查询其他公文。");
    case BRIEFCASE_CONNECT_FAILED:
        return QStringLiteral("连接公文包服务端口 %1 不成功，请联系管理员。").arg(BRIEFCASE_PORT);
    default:
        return {};
    }
}

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// True for an existing directory, even an empty one. The error_code overload keeps a bad path from
// throwing; it simply reads as false.
bool FolderHasEntries(const std::string& folder)
{
    std::error_code error;
    return fs::is_directory(fs::path(folder), error);
}

} // namespace

// Lays out the widgets and connects them, but loads nothing; Create does that once the callbacks
// are set. Because of WA_DeleteOnClose the window deletes itself when closed, so it has to be made
// with new, and its holder needs a pointer that notices the deletion.
CBriefcaseDlg::CBriefcaseDlg() : QDialog(nullptr)
{
    setObjectName(QStringLiteral("briefcaseDlg"));
    setWindowTitle(QStringLiteral("我的公文包"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 380);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1197"));
    m_list->setRootIsDecorated(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status1227"));
    QFont statusFont = m_status->font();
    statusFont.setPixelSize(12);
    statusFont.setBold(true);
    m_status->setFont(statusFont);
    m_status->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); background: transparent;"));
    m_renameNotice = new QLineEdit(this);
    m_renameNotice->setObjectName(QStringLiteral("edit1034"));
    m_renameNotice->setReadOnly(true);

    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> rows[] = {
        {ID_OPEN_FOLDER, "打开文件夹"}, {ID_OPEN_DOCUMENT, "打开公文"},      {ID_DELETE_DOCUMENT, "删除本地公文"},
        {ID_DELETE_ALL, "删除本地所有公文"}, {ID_SETTINGS, "设置"}, {ID_QUERY, "查询"}, {ID_DOWNLOAD, "下载"},
        {ID_CLOSE, "关闭"},
    };
    for (const auto& [id, text] : rows)
        buttons->addWidget(AddButton(id, QString::fromUtf8(text)));
    // Off until a query reports waiting documents, since StartDownload refuses to run while the
    // button is disabled.
    Button(ID_DOWNLOAD)->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_renameNotice);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    connect(Button(ID_QUERY), &QPushButton::clicked, this, [this] {
        SetStatusText(QStringLiteral("正在查询公文......"));
        StartQueryThread();
    });
    connect(Button(ID_DOWNLOAD), &QPushButton::clicked, this, &CBriefcaseDlg::StartDownload);
    connect(Button(ID_OPEN_DOCUMENT), &QPushButton::clicked, this, &CBriefcaseDlg::OnOpenDocument);
    connect(Button(ID_DELETE_DOCUMENT), &QPushButton::clicked, this, &CBriefcaseDlg::OnDeleteDocument);
    connect(Button(ID_DELETE_ALL), &QPushButton::clicked, this, &CBriefcaseDlg::OnDeleteAll);
    connect(Button(ID_OPEN_FOLDER), &QPushButton::clicked, this, &CBriefcaseDlg::OnOpenFolder);
    connect(Button(ID_SETTINGS), &QPushButton::clicked, this, &CBriefcaseDlg::OnSettings);
    connect(Button(ID_CLOSE), &QPushButton::clicked, this, &QWidget::close);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* item) {
        // Column 2 holds the full path of the document, which the open and delete handlers read
        // from the row as well.
        const QString path = item->text(2);
        if (path.size() >= 2)
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &CBriefcaseDlg::OnListMenu);
}

// Workers call back into this object, so they must be joined before its members go. After a normal
// close the list is already empty and this does nothing.
CBriefcaseDlg::~CBriefcaseDlg()
{
    StopWorkers();
}

QPushButton* CBriefcaseDlg::AddButton(int id, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    m_buttons.emplace_back(id, button);
    return button;
}

// Returns null for an id that was not added. The callers here use the result unchecked, so an id
// they ask for must stay in the constructor's table.
QPushButton* CBriefcaseDlg::Button(int id) const
{
    for (const auto& [buttonId, button] : m_buttons) {
        if (buttonId == id)
            return button;
    }
    return nullptr;
}

// Call this before Create, which already uses the callbacks. Each may be empty: without signedIn
// the online check is skipped, without lookup senders show as unknown, and without snapshot a job
// carries no nicks.
void CBriefcaseDlg::SetMainWnd(std::function<bool()> signedIn, NameLookup lookup, NameSnapshot snapshot)
{
    m_signedIn = std::move(signedIn);
    m_lookup = std::move(lookup);
    m_snapshot = std::move(snapshot);
}

void CBriefcaseDlg::Create()
{
    EnsureSaveFolders();
    m_list->setHeaderLabels({QStringLiteral(" 接收时间"), QStringLiteral(" 发送人"), QStringLiteral(" 文件名")});
    // With w = 480 the columns are asked to be 120, 160 and 360 wide, together more than w, which
    // favours the long paths in the last one.
    const int w = m_list->viewport()->width() - 5;
    m_list->setColumnWidth(0, w / 4);
    m_list->setColumnWidth(1, w / 3);
    m_list->setColumnWidth(2, 3 * w / 4);
    LoadLocalDocuments();
    // The flag was set by EnsureSaveFolders above. Without the folder no query starts, so the
    // message about the bad path stays visible.
    if (m_bFolderFound)
        StartQueryThread();
}

std::string CBriefcaseDlg::SaveFolder() const
{
    return BriefcaseSaveFolder(g_Settings.szOflSavePath);
}

bool CBriefcaseDlg::EnsureSaveFolders()
{
    // The leading :: is needed because the member function of the same name hides the free one.
    m_bFolderFound = ::EnsureSaveFolders(SaveFolder()) ? 1 : 0;
    if (!m_bFolderFound)
        SetStatusText(QStringLiteral("您设置的公文保存路径 %1 不存在，请选择新的公文保存路径。").arg(Utf8(SaveFolder())));
    return m_bFolderFound != 0;
}

// Copies what a worker needs out of the globals and the callbacks. It must run on the window's
// thread, so that a worker does not read settings while the user changes them.
BriefcaseJob CBriefcaseDlg::MakeJob() const
{
    BriefcaseJob job;
    job.uid = g_dwLoginUid;
    job.host = g_strSrvIp;
    job.port = static_cast<std::uint16_t>(g_ClientSettings.nBriefcasePort);
    job.saveFolder = SaveFolder();
    if (m_snapshot)
        job.senderNames = m_snapshot();
    job.timings = m_timings;
    return job;
}

// The job is built in the lambda's capture, hence on the calling thread before the worker starts.
// The done flag is shared between the thread and its entry in m_workers, so it stays valid when
// the vector moves its entries.
void CBriefcaseDlg::StartWorker(void (*procedure)(const BriefcaseJob&, IBriefcaseSink&))
{
    ReapWorkers();
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_workers.push_back({std::thread([this, procedure, done, job = MakeJob()] {
                             procedure(job, *this);
                             *done = true;
                         }),
                         done});
}

// Joins finished workers without a noticeable wait, as done is set after the procedure has
// returned. The join must come before erase, because destroying a joinable std::thread terminates
// the program.
void CBriefcaseDlg::ReapWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (*it->done) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

// The flag goes first, so that workers asking IsClosing can stop early; the joins then block the
// window's thread. This cannot deadlock on Post, which queues its call and does not wait for it.
void CBriefcaseDlg::StopWorkers()
{
    m_bClosing = true;
    for (Worker& worker : m_workers)
        worker.thread.join();
    m_workers.clear();
}

// Callable from any thread; the call runs later on the window's thread. m_bClosing is tested when
// the call runs, not when it is queued, so results already in the queue are dropped once closing
// begins.
void CBriefcaseDlg::Post(std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (!m_bClosing)
                call();
        },
        Qt::QueuedConnection);
}

void CBriefcaseDlg::StartQueryThread()
{
    if (m_bClosing)
        return;
    if (m_signedIn && !m_signedIn()) {
        SetStatusText(QStringLiteral("您已经离线，无法从查询或者下载公文。"));
        return;
    }
    StartWorker(BriefcaseQueryThread);
}

// Reached from the button and from the automatic download, so it repeats the checks itself: not
// closing, button enabled, signed in, folder present. The folder is tested afresh because it may
// have vanished since Create.
void CBriefcaseDlg::StartDownload()
{
    if (m_bClosing || !Button(ID_DOWNLOAD)->isEnabled())
        return;
    if (m_signedIn && !m_signedIn()) {
        SetStatusText(QStringLiteral("您已经离线，无法从查询或者下载公文。"));
        return;
    }
    m_bFolderFound = FolderHasEntries(SaveFolder()) ? 1 : 0;
    if (!m_bFolderFound) {
        SetStatusText(QStringLiteral("公文保存路径  %1  不存在，请选择新的公文保存路径之后再下载公文。").arg(Utf8(SaveFolder())));
        return;
    }
    // No second download while one runs: the button stays off until the first one reports.
    Button(ID_DOWNLOAD)->setEnabled(false);
    StartWorker(BriefcaseDownloadThread);
}

void CBriefcaseDlg::SetStatusText(const QString& text)
{
    if (m_bClosing)
        return;
    m_status->hide();
    m_status->setText(text);
    m_status->show();
}

QString CBriefcaseDlg::StatusText() const
{
    return m_status->text();
}

QString CBriefcaseDlg::RenameNotice() const
{
    return m_renameNotice->text();
}

void CBriefcaseDlg::ShowTransferStatus(int code)
{
    Post([this, code] { OnTransferStatus(code); });
}

// Runs on the window's thread. Waiting documents or a failed delete enable the download button; a
// failed or finished download leaves it as it is, which is off after StartDownload; the remaining
// known codes switch it off.
void CBriefcaseDlg::OnTransferStatus(int code)
{
    const QString text = StatusTextOf(code);
    if (text.isEmpty())
        return;
    SetStatusText(text);
    QPushButton* download = Button(ID_DOWNLOAD);
    switch (code) {
    case BRIEFCASE_WAITING:
        download->setEnabled(true);
        // The button must be enabled before this, or StartDownload would return at once. Being
        // queued, it starts after this handler has finished.
        if (g_Settings.bOflAutoDownload)
            QMetaObject::invokeMethod(this, &CBriefcaseDlg::StartDownload, Qt::QueuedConnection);
        break;
    case BRIEFCASE_DELETE_FAILED:
        download->setEnabled(true);
        break;
    case BRIEFCASE_DOWNLOAD_FAILED:
    case BRIEFCASE_DOWNLOAD_DONE:
        break;
    default:
        download->setEnabled(false);
        break;
    }
}

void CBriefcaseDlg::DocumentSaved(const BriefcaseDocument& document)
{
    // The document is captured by value, since the worker's reference may be gone by the time the
    // queued call runs.
    Post([this, document] { AddDocumentRow(Utf8(document.time), document.senderUid, Utf8(document.path)); });
}

void CBriefcaseDlg::DocumentRenamed(const std::string& name, int number)
{
    const QString shownName = Utf8(name);
    Post([this, shownName, number] {
        // For "a.txt" and number 3 the notice names "003a.txt", the same prefix that
        // MakeUniqueSavePath builds. Both texts go into one arg call, so a "%2" inside a file name
        // is not replaced in turn.
        m_renameNotice->setText(QStringLiteral("因为有同名文件，原始文件 %1 改名为 %2%1")
                                    .arg(shownName, QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'))));
    });
}

// The worker asks for a new query but must not start it itself: StartWorker changes m_workers and
// may join finished threads, and a thread cannot join itself.
void CBriefcaseDlg::QueryAgain()
{
    Post([this] { StartQueryThread(); });
}

// Inserts at the top, so the latest addition comes first. The nick is looked up by uid at this
// moment, and an empty one shows as 未知.
void CBriefcaseDlg::AddDocumentRow(const QString& time, std::uint32_t senderUid, const QString& path)
{
    const std::string nick = m_lookup ? m_lookup(senderUid) : std::string();
    auto* item = new QTreeWidgetItem({time, nick.empty() ? QStringLiteral("未知") : GbkToQString(nick), path});
    item->setData(0, Qt::UserRole, m_nRowCounter++);
    m_list->insertTopLevelItem(0, item);
}

// Lists the regular files of the save folder that have a valid property record for the signed-in
// user; other files are passed over, and so is the FileProperty folder. A folder that cannot be
// opened gives an empty list.
void CBriefcaseDlg::LoadLocalDocuments()
{
    const std::string folder = SaveFolder();
    std::vector<Entry> entries;
    std::error_code error;
    for (const auto& file : fs::directory_iterator(fs::path(folder), error)) {
        std::error_code kindError;
        if (!file.is_regular_file(kindError))
            continue;
        const std::string path = file.path().string();
        BriefcasePropertyRecord record;
        if (!ReadPropertyRecord(folder, path, g_dwLoginUid, record))
            continue;
        const QFileInfo info(Utf8(path));
        // Some file systems report no creation time; the modification time then stands in for it.
        const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        entries.push_back({born.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                           GbkToQString(record.senderName), Utf8(path), record.senderUid});
    }
    ShowEntries(std::move(entries));
}

// Sorts oldest first because AddDocumentRow inserts at the top: entries of 09:00 and 10:00 end
// with 10:00 in the first row. The yyyy-MM-dd HH:mm:ss form makes text order equal time order.
void CBriefcaseDlg::ShowEntries(std::vector<Entry> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.time.compare(b.time, Qt::CaseInsensitive) < 0;
    });
    m_list->clear();
    m_nRowCounter = 0;
    for (const Entry& entry : entries)
        AddDocumentRow(entry.time, entry.senderUid, entry.path);
}

// The current item can be unselected, so both are checked; empty means no selection.
QString CBriefcaseDlg::SelectedPath() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    return item && item->isSelected() ? item->text(2) : QString();
}

void CBriefcaseDlg::OnOpenDocument()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) {
        SetStatusText(QStringLiteral("请先选择一个公文。"));
        return;
    }
    const QString path = item->text(2);
    if (QFileInfo::exists(path)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    SetStatusText(QStringLiteral("该文件已经不存在。"));
    // Deleting the item also takes its row out of the tree.
    delete item;
}

// A file that is already missing counts as deleted, so its record and row still go. If removal
// fails, the method returns before that cleanup, and the document stays listed with its record.
void CBriefcaseDlg::OnDeleteDocument()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) {
        SetStatusText(QStringLiteral("请先选择一个公文。"));
        return;
    }
    if (Prompter().MessageBox(this, QStringLiteral(" 您确实要删除该文件吗？"), kCaptionWarning, MB_YESNO) != IDYES)
        return;
    const QString path = item->text(2);
    if (!QFileInfo::exists(path)) {
        SetStatusText(QStringLiteral("该文件已经被删除。"));
    } else if (QFile::remove(path)) {
        SetStatusText(QStringLiteral("删除公文成功！"));
    } else {
        SetStatusText(QStringLiteral("删除公文失败，请检查该文件是否被占用或者该文件已经被删除。"));
        return;
    }
    DeletePropertyRecord(SaveFolder(), path.toStdString());
    delete item;
}

// Works through the listed documents, not the whole folder. It stops at the first file that cannot
// be removed: with three rows and the second file locked, the first is gone and two rows remain.
void CBriefcaseDlg::OnDeleteAll()
{
    if (m_list->topLevelItemCount() == 0) {
        Prompter().MessageBox(this, QStringLiteral(" 没有离线公文"), kCaptionWarning, MB_OK);
        return;
    }
    if (Prompter().MessageBox(this, QStringLiteral(" 您确实要删除所有公文吗？"), kCaptionWarning, MB_YESNO) != IDYES)
        return;
    SetStatusText(QStringLiteral("正在删除文件，请等待......"));
    // Each pass deletes the first row or returns, so the loop ends when topLevelItem(0) gives
    // null.
    while (QTreeWidgetItem* item = m_list->topLevelItem(0)) {
        const QString path = item->text(2);
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            SetStatusText(QStringLiteral("删除公文失败，请检查该文件是否被占用或者该文件已经被删除。"));
            return;
        }
        DeletePropertyRecord(SaveFolder(), path.toStdString());
        delete item;
    }
    SetStatusText(QStringLiteral("删除公文完成！"));
}

void CBriefcaseDlg::OnOpenFolder()
{
    if (!FolderHasEntries(SaveFolder()) || !QDesktopServices::openUrl(QUrl::fromLocalFile(Utf8(SaveFolder()))))
        SetStatusText(QStringLiteral("该文件夹已经被删除。"));
}

// SaveFolder reads the setting on every call, so a changed folder applies from the next action on,
// while a running worker keeps the folder copied into its job.
void CBriefcaseDlg::OnSettings()
{
    CBriefcaseSettingsDlg settings(this);
    settings.exec();
}

void CBriefcaseDlg::OnListMenu(const QPoint& at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("briefcaseMenu"));
    const bool selected = !SelectedPath().isEmpty();
    menu.addAction(QStringLiteral("打开公文"), this, &CBriefcaseDlg::OnOpenDocument)->setEnabled(selected);
    menu.addAction(QStringLiteral("删除本地公文"), this, &CBriefcaseDlg::OnDeleteDocument)->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(QStringLiteral("删除本地所有公文"), this, &CBriefcaseDlg::OnDeleteAll);
    menu.addSeparator();
    menu.addAction(QStringLiteral("打开公文文件夹"), this, &CBriefcaseDlg::OnOpenFolder);
    // The position arrives in the coordinates of the list's viewport, not of the list itself.
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

void CBriefcaseDlg::closeEvent(QCloseEvent* event)
{
    // The workers stop at their next check; the window waits for them, so none outlives it.
    StopWorkers();
    event->accept();
}

// Escape arrives here, and QDialog's own version would just hide the window. Going through close
// reaches closeEvent, which stops the workers; closeEvent in turn does not call QDialog's version,
// which would lead back to reject.
void CBriefcaseDlg::reject()
{
    close();
}

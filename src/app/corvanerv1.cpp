/*
 * Defines the application object theApp and its start-up sequence: Qt translations, database open
 * and settings load, rated defaults, the hidden main frame, then the wizard and the maximized
 * window. The database connection sits in the shared slot m_pConnection only for the load, and
 * every path out of the load empties that slot again. LoadSoftwareSettings works on m_pRecordset
 * through a guard that closes and empties the recordset however the load ends. The about dialog is
 * a plain modal QDialog built in code.
 */
#include "app/corvanerv1.h"

#include "app/mainfrm.h"
#include "app/settingsrows.h"
#include "core/dbtexts.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "app/setupwizard.h"
#include "link/linksession.h"
#include "params/paramstate.h"
#include "platform/profile.h"
#include "platform/qttranslations.h"
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

CCorvaneRV1App theApp;

namespace {

// The about dialog: the program icon, its title and version.
class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr) : QDialog(parent)
    {
        setWindowTitle(platform::AppTitle());
        auto* layout = new QHBoxLayout(this);
        auto* icon = new QLabel(this);
        icon->setPixmap(QIcon(QStringLiteral(":/res/images/program.svg")).pixmap(32, 32));
        icon->setAlignment(Qt::AlignTop);
        layout->addWidget(icon);
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QStringLiteral("启衡驱动, Version 14.2"), this));
        column->addWidget(new QLabel(QStringLiteral("CorvaneRV"), this));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        column->addWidget(buttons);
        layout->addLayout(column);
    }
};

} // namespace

CCorvaneRV1App::CCorvaneRV1App() : m_pConnection(SharedConnection()) {}
CCorvaneRV1App::~CCorvaneRV1App() = default;

bool CCorvaneRV1App::InitInstance()
{
    // Qt's dialogs and buttons in the program's language, from the boxes of a failing start on.
    platform::InstallQtTranslations();
    g_CurrentViewIndex = 0;
    LinkSession& link = LinkSession::Instance();
    link.StopExchanges();

    DataFolder = ProgramDataFolder();
    m_pConnection = std::make_unique<db::Connection>();
    const QString path = DataFolder + QLatin1Char('/') + DatabaseFileName();
    db::Error error;
    // On failure the slot is emptied before the box, so no half-open connection stays in the
    // shared slot.
    if (!m_pConnection->Open(path, &error)) {
        m_pConnection.reset();
        ui::ShowMessageBox(ConnectFailureText(error, QFileInfo(path).absoluteFilePath()));
        return false;
    }
    // LoadSoftwareSettings has already shown a box with the database's text on failure; this
    // second box follows it.
    if (!LoadSoftwareSettings()) {
        m_pConnection.reset();
        ui::ShowMessageBox(QStringLiteral("数据库初始信息配置出错！"));
        return false;
    }
    g_UseOpenedParamDb = 0;
    // The connection is closed and the slot emptied before any window exists that could use it.
    m_pConnection->Close();
    m_pConnection.reset();

    link.SetRatedDefaults();

    // The document and its main window, hidden, with the template view in the middle.
    m_pMainWnd = std::make_unique<CMainFrame>();
    // A frame whose OnCreate failed, for example because the ribbon could not be loaded, is
    // deleted here and start-up fails.
    if (!m_pMainWnd->IsCreated()) {
        m_pMainWnd.reset();
        return false;
    }
    // The home view comes while the wizard is open.
    m_pMainWnd->PostFrameMessage(WM_TREE_SELECT_RV, 0, 0);

    link.SetPositionViewsOpen(false);
    g_ScopeViewActive = 0;

    // The home view was posted rather than sent, so it runs from the event loop and appears while
    // the wizard's dialog is open; without the wizard the queued call is delivered at once, so the
    // window shows with the home view already in place.
    if (m_bSkipWizard)
        QCoreApplication::sendPostedEvents(m_pMainWnd.get(), QEvent::MetaCall);
    else
        RunSetupWizard();

    m_pMainWnd->showMaximized();
    return true;
}

int CCorvaneRV1App::ExitInstance(int nExitCode)
{
    // Workers stop before the frame is deleted, so none of them touches a destroyed window.
    if (m_pMainWnd) {
        m_pMainWnd->StopWorkers();
        m_pMainWnd.reset();
    }
    platform::RemoveQtTranslations();
    return nExitCode;
}

void CCorvaneRV1App::OnAppAbout()
{
    CAboutDlg dlg(m_pMainWnd.get());
    dlg.exec();
}

bool CCorvaneRV1App::LoadSoftwareSettings()
{
    db::Error error;
    // The recordset goes whichever way the load ends.
    struct RecordsetGuard {
        // The guard holds a reference to m_pRecordset and lives to the end of the function, so its
        // destructor closes and empties the recordset on every return below.
        std::unique_ptr<db::Recordset>& rs;
        ~RecordsetGuard()
        {
            if (rs)
                rs->Close();
            rs.reset();
        }
    } guard{m_pRecordset};

    // Every failure reports through this one box, using the text of error.
    auto fail = [&error] {
        ui::ShowMessageBox(DatabaseErrorText(error));
        return false;
    };

    if (!m_pConnection || !m_pConnection->IsOpen()) {
        // error gets NotOpen here so that the box still says why the load failed.
        error.kind = db::Error::Kind::NotOpen;
        return fail();
    }
    // Each load makes a fresh recordset, which the guard removes again.
    m_pRecordset = std::make_unique<db::Recordset>();
    if (!ReadSettingsTable(*m_pConnection, *m_pRecordset, &m_strSQL, &error))
        return fail();
    return true;
}

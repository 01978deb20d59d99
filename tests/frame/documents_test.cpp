// The document commands of the real frame (new, open, save and the application button's recent
// documents, kept in the profile) and printing the template view's page, with the keys that reach
// them.
#include "app/corvanerv1.h"
#include "app/corvanerv1view.h"
#include "app/mainfrm.h"
#include "app/mainfrm_commands.h"
#include "common/capture.h"
#include "common/modal.h"
#include "common/seeddb.h"
#include "common/specialnodes.h"
#include "common/testfiles.h"
#include "core/corvanerv1doc.h"
#include "core/settings.h"
#include "common/framefixture.h"
#include "params/paramstate.h"
#include "platform/files/regularfile.h"
#include "platform/profile.h"
#include "platform/ui/printdialog.h"
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QShortcut>
#include <map>
#include <memory>
#include <vector>

namespace {

// Each test gets a new frame from MakeFrame, a temporary folder for its files, queued file-dialog
// answers and a capture of the message boxes shown.
class Documents : public MainFrameTest {
protected:
    // The base SetUp runs first, and the folder is checked before the frame is made; an ASSERT
    // failure here stops the test before its body runs.
    void SetUp() override
    {
        MainFrameTest::SetUp();
        ASSERT_TRUE(files.isValid());
        ASSERT_TRUE(MakeFrame());
    }

    // A file in the test's folder with that content.
    QString MakeFile(const QString& name, const QByteArray& content = "held")
    {
        // The path is returned even when the write fails; the failure is only an EXPECT, so the
        // test goes on and fails later where it matters.
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Walks RecentDocumentAction from index 0 until the first null. Any entries after a gap would
    // be missed, and with no entries the result is empty.
    QStringList MenuEntries() const
    {
        QStringList out;
        for (int i = 0;; ++i) {
            QAction* action = frame->GetApplicationButton()->RecentDocumentAction(i);
            if (!action)
                return out;
            out << action->text();
        }
    }
    // Reads the profile's "Recent File List" group directly as key=value strings, for example
    // "File1=<folder>/b.dat", independent of the frame's own list.
    static QStringList ProfileEntries()
    {
        QSettings profile = platform::OpenProfile();
        profile.beginGroup(QStringLiteral("Recent File List"));
        QStringList out;
        for (const QString& key : profile.childKeys())
            out << key + QLatin1Char('=') + profile.value(key).toString();
        return out;
    }

    // Removed together with its contents when the fixture is destroyed.
    QTemporaryDir files;
    // Queue supplies the path the next file dialog returns; with nothing queued, the dialog counts
    // as cancelled. Requests records every dialog that was asked for, answered or not.
    FileDialogAnswers answers;
    // The texts of the message boxes shown, so a test can check that none appeared.
    MessageBoxCapture boxes;
};

TEST_F(Documents, OpenReadsNothingKeepsTheTitleAndPutsTheFileAtTheTopOfTheRecentDocuments)
{
    const QString a = MakeFile(QStringLiteral("a.dat"));
    // The ampersand checks that the menu shows it doubled, so Qt does not treat it as a mnemonic.
    const QString b = MakeFile(QStringLiteral("b&c.dat"));
    EXPECT_TRUE(MenuEntries().isEmpty());

    answers.Queue(a);
    ASSERT_TRUE(frame->OnCommand(ID_FILE_OPEN));
    // Exactly one dialog: an Open dialog owned by the frame.
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].kind, ui::FileDialogKind::Open);
    EXPECT_EQ(answers.Requests()[0].owner, frame.get());
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), a);
    // The title stays the same fixed text whatever the file's name.
    EXPECT_EQ(frame->GetActiveDocument()->GetTitle(), "沃澜");
    EXPECT_EQ(frame->windowTitle(), "启衡驱动 - 沃澜");
    // The file's bytes are unchanged, so opening neither rewrote nor truncated it.
    EXPECT_EQ(FileBytes(a), "held");

    answers.Queue(b);
    ASSERT_TRUE(frame->OnCommand(ID_FILE_OPEN));
    EXPECT_EQ(frame->GetRecentFileList().Entries(), (QStringList{b, a}));
    // Newest first, numbered, the name shown whole (an ampersand too), the path as the tooltip.
    EXPECT_EQ(MenuEntries(), (QStringList{"&1 b&&c.dat", "&2 a.dat"}));
    EXPECT_EQ(frame->GetApplicationButton()->RecentDocumentAction(0)->toolTip(), b);
    EXPECT_EQ(ProfileEntries(), (QStringList{"File1=" + b, "File2=" + a}));
    // Under the list's label, in the application button's menu.
    const QList<QAction*> menu = frame->GetApplicationButton()->Menu()->actions();
    // Index 0 is the label and index 2 the first recent entry; at least four actions are required
    // before indexing into the menu.
    ASSERT_GE(menu.size(), 4);
    EXPECT_EQ(menu[0]->text(), "Recent Documents");
    EXPECT_EQ(menu[2], frame->GetApplicationButton()->RecentDocumentAction(0));

    // Cancelled: nothing changes.
    ASSERT_TRUE(frame->OnCommand(ID_FILE_OPEN));
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), b);
    EXPECT_EQ(frame->GetRecentFileList().Entries(), (QStringList{b, a}));
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// Five opens into a four-entry list push f1 out. Reopening f3 turns {f5, f4, f3, f2} into {f3, f5,
// f4, f2}.
TEST_F(Documents, TheListKeepsFourNewestFirstAndComesBackAtTheNextStart)
{
    std::vector<QString> paths;
    for (int i = 1; i <= 5; ++i)
        paths.push_back(MakeFile(QStringLiteral("f%1.dat").arg(i)));
    for (const QString& path : paths) {
        answers.Queue(path);
        ASSERT_TRUE(frame->OnFileOpen());
    }
    // The oldest went; opening one again moves it up without a second entry.
    EXPECT_EQ(frame->GetRecentFileList().Entries(), (QStringList{paths[4], paths[3], paths[2], paths[1]}));
    answers.Queue(paths[2]);
    ASSERT_TRUE(frame->OnFileOpen());
    const QStringList expected{paths[2], paths[4], paths[3], paths[1]};
    EXPECT_EQ(frame->GetRecentFileList().Entries(), expected);

    // Destroying the frame and making a new one forces the list to be read back from the profile.
    frame.reset();
    ASSERT_TRUE(MakeFrame());
    EXPECT_EQ(frame->GetRecentFileList().Entries(), expected);
    EXPECT_EQ(MenuEntries(), (QStringList{"&1 f3.dat", "&2 f5.dat", "&3 f4.dat", "&4 f2.dat"}));
}

TEST_F(Documents, AnEditedProfileGivesAListWithoutGapsOrTwins)
{
    // The frame is gone before the profile is edited, so the next frame reads these values at
    // startup.
    frame.reset();
    {
        QSettings profile = platform::OpenProfile();
        profile.beginGroup(QStringLiteral("Recent File List"));
        // File1 is empty and is skipped; File3 names File2's file through "..", so it is dropped
        // as a twin; File4 moves up, and File5 lies beyond the four keys read.
        profile.setValue(QStringLiteral("File1"), QString());
        profile.setValue(QStringLiteral("File2"), QStringLiteral("/data/a.dat"));
        profile.setValue(QStringLiteral("File3"), QStringLiteral("/data/../data/a.dat"));
        profile.setValue(QStringLiteral("File4"), QStringLiteral("/data/b.dat"));
        profile.setValue(QStringLiteral("File5"), QStringLiteral("/data/c.dat"));
    }
    ASSERT_TRUE(MakeFrame());
    EXPECT_EQ(frame->GetRecentFileList().Entries(), (QStringList{"/data/a.dat", "/data/b.dat"}));
    EXPECT_EQ(MenuEntries(), (QStringList{"&1 a.dat", "&2 b.dat"}));
    // The next change writes the list as it is (the key beyond the four stays unread).
    answers.Queue(MakeFile(QStringLiteral("new.dat")));
    ASSERT_TRUE(frame->OnFileOpen());
    // The three entries fill File1 to File3. The old File4 is removed because it is within the
    // four slots, while File5, outside them, keeps its edited value.
    EXPECT_EQ(ProfileEntries(), (QStringList{"File1=" + files.filePath(QStringLiteral("new.dat")), "File2=/data/a.dat",
                                             "File3=/data/b.dat", "File5=/data/c.dat"}));
}

TEST_F(Documents, ChoosingARecentDocumentOpensItAndOneWhoseFileIsGoneLeavesTheList)
{
    const QString kept = MakeFile(QStringLiteral("kept.dat"));
    const QString gone = MakeFile(QStringLiteral("gone.dat"));
    const QString newest = MakeFile(QStringLiteral("newest.dat"));
    // After these opens the list is {newest, gone, kept}.
    for (const QString& path : {kept, gone, newest}) {
        answers.Queue(path);
        ASSERT_TRUE(frame->OnFileOpen());
    }
    // New clears the document's path name, so the next trigger really opens something.
    frame->OnFileNew();
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), "");

    // The engineer picks the third entry in the menu.
    frame->GetApplicationButton()->RecentDocumentAction(2)->trigger();
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), kept);
    EXPECT_EQ(frame->GetRecentFileList().Entries(), (QStringList{kept, newest, gone}));
    // The three requests are the three opens above; the recent entry opened without a dialog.
    EXPECT_EQ(answers.Requests().size(), 3u);  // no dialog for a recent document
    EXPECT_TRUE(boxes.Texts().isEmpty());

    ASSERT_TRUE(QFile::remove(gone));
    // gone.dat is third again. Its missing file shows a box, drops it from the menu and the
    // profile, and leaves kept.dat as the open document.
    frame->GetApplicationButton()->RecentDocumentAction(2)->trigger();
    EXPECT_EQ(boxes.Texts(), QStringList{"文件不存在，已从最近使用的文档列表中删除！\n" + gone});
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), kept);
    EXPECT_EQ(frame->GetRecentFileList().Entries(), (QStringList{kept, newest}));
    EXPECT_EQ(MenuEntries(), (QStringList{"&1 kept.dat", "&2 newest.dat"}));
    EXPECT_EQ(ProfileEntries(), (QStringList{"File1=" + kept, "File2=" + newest}));

    // The commands of the entries: one past the list does nothing.
    boxes.Clear();
    // ID_FILE_MRU_FILE1 + n opens entry n, so +1 is newest.dat. With two entries, +3 points past
    // the list: it is handled but opens nothing and shows no box.
    ASSERT_TRUE(frame->OnCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), newest);
    ASSERT_TRUE(frame->OnCommand(ID_FILE_MRU_FILE1 + 3));
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), newest);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(Documents, AFileThatCannotBeOpenedIsNotOpenedNorListed)
{
    // A folder chosen in the open dialog is refused with a box: OnFileOpen returns false, and the
    // file is neither opened, listed nor written to the profile.
    ASSERT_TRUE(QDir(files.path()).mkdir(QStringLiteral("folder")));
    answers.Queue(files.filePath(QStringLiteral("folder")));
    EXPECT_FALSE(frame->OnFileOpen());
    EXPECT_EQ(boxes.Texts(),
              QStringList{"所选的不是普通文件（管道、设备或文件夹），无法打开！\n" + files.filePath(QStringLiteral("folder"))});
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), "");
    EXPECT_TRUE(frame->GetRecentFileList().Entries().isEmpty());
    EXPECT_TRUE(ProfileEntries().isEmpty());
}

TEST_F(Documents, SaveAsksForANameOnceAndWritesAnEmptyFile)
{
    const QString path = files.filePath(QStringLiteral("saved.dat"));
    // A document without a name asks for one through a Save dialog, writes an empty file, takes
    // that name and lists it.
    answers.Queue(path);
    ASSERT_TRUE(frame->OnCommand(ID_FILE_SAVE));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].kind, ui::FileDialogKind::Save);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), path);
    EXPECT_EQ(frame->GetActiveDocument()->GetTitle(), "沃澜");
    EXPECT_EQ(frame->GetRecentFileList().Entries(), QStringList{path});

    // It has a name now: saved again without a dialog.
    ASSERT_TRUE(frame->OnCommand(ID_FILE_SAVE));
    EXPECT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());

    // New forgets the name: the next save asks again; cancelled, nothing is written.
    frame->OnFileNew();
    EXPECT_FALSE(frame->OnFileSave());
    EXPECT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), "");
    EXPECT_EQ(frame->windowTitle(), "启衡驱动 - 沃澜");
}

TEST_F(Documents, SaveNeverEmptiesTheFileTheDocumentWasOpenedFrom)
{
    // Saving under the opened file's own name would empty it, so a Save dialog is asked for,
    // starting in that file's folder.
    const QString opened = MakeFile(QStringLiteral("report.txt"), "the engineer's notes");
    answers.Queue(opened);
    ASSERT_TRUE(frame->OnFileOpen());
    // Saving would empty it: a name is asked for; cancelled, the file keeps what it holds.
    EXPECT_FALSE(frame->OnFileSave());
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[1].kind, ui::FileDialogKind::Save);
    EXPECT_EQ(answers.Requests()[1].folder, files.path());
    EXPECT_EQ(FileBytes(opened), "the engineer's notes");
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), opened);

    const QString other = files.filePath(QStringLiteral("other.dat"));
    answers.Queue(other);
    // Saving under another name writes that file, leaves the opened one untouched, and lists the
    // new name in front of it.
    ASSERT_TRUE(frame->OnFileSave());
    EXPECT_EQ(FileBytes(opened), "the engineer's notes");
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(frame->GetRecentFileList().Entries(), (QStringList{other, opened}));
}

TEST_F(Documents, ASaveThatCannotBeWrittenSaysSoAndKeepsTheName)
{
    // The folders do not exist, so the file cannot be created: a box appears, no name is kept, and
    // nothing is listed.
    const QString path = files.filePath(QStringLiteral("no/such/folder/x.dat"));
    answers.Queue(path);
    EXPECT_FALSE(frame->OnFileSave());
    EXPECT_EQ(boxes.Texts(), QStringList{"文件无法创建！\n" + path});
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), "");
    EXPECT_TRUE(frame->GetRecentFileList().Entries().isEmpty());
}

// A save onto a name that leads to anything but a regular file: refused with the box, the node
// stays as it was, and the document keeps no name.
class DocumentSaveOntoANode : public Documents, public ::testing::WithParamInterface<SpecialNode> {};

TEST_P(DocumentSaveOntoANode, IsRefusedAndTheNodeStays)
{
    // Makes the node at doc.dat; where this platform cannot make that kind of node, the test is
    // skipped with the reason.
    const SpecialNodeTarget node(GetParam(), files.path(), QStringLiteral("doc.dat"));
    if (!node.Made())
        GTEST_SKIP() << node.Why().toStdString();
    answers.Queue(node.Path());
    EXPECT_FALSE(frame->OnFileSave());
    // The expected text comes from platform::NotARegularFileSaveText, so the test and the frame
    // build it the same way.
    EXPECT_EQ(boxes.Texts(), QStringList{platform::NotARegularFileSaveText(node.Path())});
    EXPECT_TRUE(node.Unchanged());
    EXPECT_EQ(frame->GetActiveDocument()->GetPathName(), "");
    EXPECT_TRUE(frame->GetRecentFileList().Entries().isEmpty());
}

// One instance runs for each entry of SpecialNodes(), named by SpecialNodeName.
INSTANTIATE_TEST_SUITE_P(Frame, DocumentSaveOntoANode, ::testing::ValuesIn(SpecialNodes()), SpecialNodeName());

TEST_F(Documents, ASaveOntoALinkWritesTheFileItLeadsToAndTheLinkStays)
{
    // link.dat leads to kept.dat, which holds "held". The save empties kept.dat, and link.dat is
    // still a link to a regular file.
    ASSERT_TRUE(MakeLinkedFile(files.path(), QStringLiteral("kept.dat"), QStringLiteral("link.dat"), "held"));
    const QString file = files.filePath(QStringLiteral("kept.dat"));
    const QString link = files.filePath(QStringLiteral("link.dat"));
    answers.Queue(link);
    EXPECT_TRUE(frame->OnFileSave());
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(NodeAt(link), QStringLiteral("link to regular"));
    EXPECT_EQ(FileBytes(file), "");
}

// The keys the platform gives the commands: one each in the window, nothing else on them.
TEST_F(Documents, CtrlNOSAndPReachTheirCommandsAndNothingElseHasThem)
{
    // Maps each key text to the command it must run.
    const std::map<QString, int> keys = {{"Ctrl+N", ID_FILE_NEW},
                                         {"Ctrl+O", ID_FILE_OPEN},
                                         {"Ctrl+S", ID_FILE_SAVE},
                                         {"Ctrl+P", ID_FILE_PRINT}};
    // Counts each key text over every QAction shortcut and every QShortcut in the frame, so a key
    // claimed twice shows up as a count above 1.
    std::map<QString, int> seen;
    for (QAction* action : frame->findChildren<QAction*>())
        for (const QKeySequence& seq : action->shortcuts())
            ++seen[seq.toString()];
    for (QShortcut* shortcut : frame->findChildren<QShortcut*>())
        ++seen[shortcut->key().toString()];
    // Every frame action must use window context, so its key works only while the frame's window
    // is active.
    for (QAction* action : frame->actions())
        EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut);

    std::vector<int> ran;
    for (const auto& [key, id] : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(seen[key], 1);
        // The handler only records the id. Writing id = id copies the structured binding into the
        // capture, since a structured binding cannot be captured directly before C++20.
        frame->SetCommandHandler(id, [&ran, id = id] { ran.push_back(id); });
        QAction* action = nullptr;
        // If several actions have the key, the last one found is used; with none, action stays
        // null and the ASSERT stops the test.
        for (QAction* a : frame->actions())
            if (a->shortcuts().contains(QKeySequence(key)))
                action = a;
        ASSERT_NE(action, nullptr);
        action->trigger();
    }
    // The map is iterated in sorted key order (Ctrl+N, Ctrl+O, Ctrl+P, Ctrl+S), so PRINT comes
    // before SAVE.
    EXPECT_EQ(ran, (std::vector<int>{ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_PRINT, ID_FILE_SAVE}));
}

// ---- The settings and the parameter tables stay ---------------------------------------------------

TEST_F(Documents, NoDocumentCommandTouchesTheSettingsOrTheParameterTables)
{
    // The fixture's frame is dropped; the application's own start-up builds the main window over
    // the seeded database.
    frame.reset();
    ASSERT_TRUE(SeedDatabase(DatabasePath()));
    // The flag is set only around the call and cleared before the ASSERT, so a failed start does
    // not leave it set.
    theApp.m_bSkipWizard = true;
    const bool started = theApp.InitInstance();
    theApp.m_bSkipWizard = false;
    ASSERT_TRUE(started);
    CMainFrame* app = theApp.GetMainWnd();
    // Snapshots the database bytes, the settings rows, and the parameter-table selection and path,
    // to compare after the commands.
    const QByteArray database = FileBytes(DatabasePath());
    ASSERT_FALSE(database.isEmpty());
    std::vector<QString> rows(g_SettingsRowText, g_SettingsRowText + SETTINGS_ROW_COUNT);
    const int select = g_ParamTableSelect;
    const QString paramDb = g_ParamDbPath;

    const QString path = MakeFile(QStringLiteral("any.dat"));
    answers.Queue(path);
    ASSERT_TRUE(app->OnCommand(ID_FILE_OPEN));
    answers.Queue(files.filePath(QStringLiteral("saved.dat")));
    ASSERT_TRUE(app->OnCommand(ID_FILE_SAVE));
    ASSERT_TRUE(app->OnCommand(ID_FILE_NEW));
    // After the open and the save, the second recent entry is any.dat, so this reopens it without
    // a dialog.
    ASSERT_TRUE(app->OnCommand(ID_FILE_MRU_FILE1 + 1));

    EXPECT_EQ(FileBytes(DatabasePath()), database);
    EXPECT_EQ(std::vector<QString>(g_SettingsRowText, g_SettingsRowText + SETTINGS_ROW_COUNT), rows);
    EXPECT_EQ(g_ParamTableSelect, select);
    EXPECT_EQ(g_ParamDbPath, paramDb);
    EXPECT_EQ(g_UseOpenedParamDb, 0);
    EXPECT_EQ(app->windowTitle(), "启衡驱动 - 沃澜");
    // On failure, the box texts are printed joined by '|'.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

// ---- Printing ---------------------------------------------------------------------------------------

// Answers the print dialogs and picks the default printer: the pages go to PDF files in a folder.
class PrintAnswers {
public:
    // Installs both handlers and keeps the previous ones for the destructor to restore, so the
    // override lasts exactly as long as this object. The lambdas capture this, so the object must
    // outlive every print command.
    explicit PrintAnswers(const QString& folder) : m_folder(folder)
    {
        m_previousDialog = ui::SetPrintDialogHandler([this](const ui::PrintDialogRequest& r) {
            m_kinds.push_back(r.kind);
            m_owners.push_back(r.owner);
            // The preview gets a printer made here, sent to the PDF file, and draws into it
            // through r.paint; a preview always counts as accepted.
            if (r.kind == ui::PrintDialogKind::Preview) {
                // The preview draws the pages on its own printer.
                QPrinter preview(QPrinter::HighResolution);
                ToPdf(preview);
                if (r.paint)
                    r.paint(&preview);
                return true;
            }
            // The print dialog's answer: true sends the frame's printer to the PDF file, and false
            // cancels so nothing is printed.
            if (m_print)
                ToPdf(*r.printer);
            return m_print;
        });
        // Returning false reports that there is no default printer;
        // DirectPrintGoesToTheDefaultPrinterWithoutADialog shows that the frame then falls back to
        // the print dialog.
        m_previousDefault = ui::SetDefaultPrinterHandler([this](QPrinter& printer) {
            if (m_default)
                ToPdf(printer);
            return m_default;
        });
    }
    ~PrintAnswers()
    {
        ui::SetPrintDialogHandler(std::move(m_previousDialog));
        ui::SetDefaultPrinterHandler(std::move(m_previousDefault));
    }
    void AnswerPrint(bool print) { m_print = print; }
    void HaveDefaultPrinter(bool have) { m_default = have; }
    void PrintInto(const QString& file) { m_file = file; }
    const std::vector<ui::PrintDialogKind>& Kinds() const { return m_kinds; }
    const std::vector<QWidget*>& Owners() const { return m_owners; }
    // Joins the folder and the name set by PrintInto. A name with missing folders gives a path the
    // PDF cannot be written to.
    QString File() const { return m_folder + QLatin1Char('/') + m_file; }

private:
    void ToPdf(QPrinter& printer) const
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(File());
    }

    QString m_folder;
    QString m_file = QStringLiteral("page.pdf");
    bool m_print = true;
    bool m_default = true;
    std::vector<ui::PrintDialogKind> m_kinds;
    std::vector<QWidget*> m_owners;
    ui::PrintDialogHandler m_previousDialog;
    ui::DefaultPrinterHandler m_previousDefault;
};

// The pages of a PDF file (0 when it is none).
int PdfPages(const QString& path)
{
    // Anything not starting with "%PDF-" counts as 0. Otherwise "/Type /Page" objects are counted,
    // and the lookahead skips "/Type /Pages", so a one-page file with one of each gives 1. Latin-1
    // maps each byte to one character, so binary streams do not break the match.
    const QByteArray pdf = FileBytes(path);
    if (!pdf.startsWith("%PDF-"))
        return 0;
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

class Printing : public Documents {
protected:
    // Built after the base fixture's members, so files already exists; it is destroyed before
    // them, restoring the handlers while the frame still exists.
    PrintAnswers print{files.path()};
};

TEST_F(Printing, PrintShowsThePrintDialogAndPrintsOneEmptyPage)
{
    // The template view is the work view until the first switch.
    ASSERT_STREQ(frame->GetWorkView()->metaObject()->className(), "CCorvaneRV1View");
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT));
    EXPECT_EQ(print.Kinds(), std::vector<ui::PrintDialogKind>{ui::PrintDialogKind::Print});
    EXPECT_EQ(print.Owners(), std::vector<QWidget*>{frame.get()});
    EXPECT_EQ(PdfPages(print.File()), 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());

    // Cancelled in the dialog: nothing is printed.
    QFile::remove(print.File());
    print.AnswerPrint(false);
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT));
    // The dialog is still shown a second time; only the printing is skipped.
    EXPECT_EQ(print.Kinds().size(), 2u);
    EXPECT_FALSE(QFile::exists(print.File()));
}

TEST_F(Printing, TheTemplateViewsPageIsPrintedWhicheverViewIsTheWorkView)
{
    ASSERT_TRUE(frame->SwitchView(IDV_RV_HOME));
    // After the switch, no template view exists in the frame, yet the print still yields one page.
    ASSERT_TRUE(frame->findChildren<CCorvaneRV1View*>().isEmpty());
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT));
    EXPECT_EQ(PdfPages(print.File()), 1);
    // The preview writes to its own file, so a page counted here cannot be the print's.
    print.PrintInto(QStringLiteral("preview.pdf"));
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT_PREVIEW));
    EXPECT_EQ(print.Kinds().back(), ui::PrintDialogKind::Preview);
    EXPECT_EQ(PdfPages(print.File()), 1);
}

TEST_F(Printing, DirectPrintGoesToTheDefaultPrinterWithoutADialog)
{
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT_DIRECT));
    // With a default printer there is no dialog at all.
    EXPECT_TRUE(print.Kinds().empty());
    EXPECT_EQ(PdfPages(print.File()), 1);

    // Without a default printer the print dialog asks first.
    QFile::remove(print.File());
    // With no default printer and the dialog cancelled, only the Print dialog appears and no file
    // is written; once the dialog is accepted, the page is printed.
    print.HaveDefaultPrinter(false);
    print.AnswerPrint(false);
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(print.Kinds(), std::vector<ui::PrintDialogKind>{ui::PrintDialogKind::Print});
    EXPECT_FALSE(QFile::exists(print.File()));
    print.AnswerPrint(true);
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(PdfPages(print.File()), 1);
}

TEST_F(Printing, APrinterThatCannotStartGivesABox)
{
    // The folders do not exist, so the PDF printer cannot start; the frame shows a box and the
    // command still returns true.
    print.PrintInto(QStringLiteral("no/such/folder/page.pdf"));
    ASSERT_TRUE(frame->OnCommand(ID_FILE_PRINT));
    EXPECT_EQ(boxes.Texts(), QStringList{"无法启动打印作业！"});
}

// Without the seam the commands show Qt's dialogs, modal over the frame.
TEST_F(Documents, PrintAndPreviewShowQtsDialogsOverTheFrame)
{
    QWidget* printParent = nullptr;
    // With no PrintAnswers installed, the commands show Qt's own dialogs; each check runs while
    // that modal dialog is open.
    EXPECT_TRUE(RunWithModal<QPrintDialog>([&] { frame->OnCommand(ID_FILE_PRINT); },
                                           [&](QPrintDialog& d) { printParent = d.parentWidget(); }));
    EXPECT_EQ(printParent, frame.get());
    int pages = -1;
    EXPECT_TRUE(RunWithModal<QPrintPreviewDialog>([&] { frame->OnCommand(ID_FILE_PRINT_PREVIEW); },
                                                  [&](QPrintPreviewDialog& d) {
                                                      // If no preview widget is found, pages stays -1 and
                                                      // the check below fails.
                                                      if (auto* preview = d.findChild<QPrintPreviewWidget*>())
                                                          pages = preview->pageCount();
                                                  }));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace

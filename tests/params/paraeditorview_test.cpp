// The parameter list: which table and rows each drive model shows, the register of each row, check
// marks, tables that fall short, the columns and colours, the in-place edit and bulk checking.
#include "common/clicks.h"
#include "link/linksession.h"
#include "app/mainfrm.h"
#include "core/programstate.h"
#include "core/settings.h"
#include "common/processguard.h"
#include "common/boxtexts.h"
#include "common/capture.h"
#include "common/dbhold.h"
#include "common/testfiles.h"
#include "link/linksettings.h"
#include "link/serialport.h"
#include "paramdbfixture.h"
#include "params/listviewedit.h"
#include "params/paramstate.h"
#include "params/rvparaeditorview.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

class EditorViewTest : public ::testing::Test {
protected:
    // The view is sized before OnInitialUpdate, which is the call that loads the table.
    std::unique_ptr<CRVParaEditorView> MakeView()
    {
        auto view = std::make_unique<CRVParaEditorView>();
        view->resize(1100, 600);
        view->OnInitialUpdate();
        return view;
    }

    const ProfileGuard profileGuard;  // the frame stores its look in the profile
    EditorStateGuard state;
    // Supplies the database file that the view loads, through DatabasePath.
    ParamDbFolder folder;
    MessageBoxCapture boxes;
};

// group and select go into g_DriveModelGroup and g_ParamTableSelect. rows is how many rows the
// view must show.
struct LoadCase {
    int group;
    int select;
    const char* table;
    int rows;
    std::vector<std::pair<int, uint16_t>> rowRegisters;  // row -> register, first and last of blocks
};
// Names each case in the test output by group, selection and table.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.group << "/" << c.select << " " << c.table; }

class EditorLoadTable : public EditorViewTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(EditorLoadTable, ShowsTheFirstRowsOfTheModelsTableWithTheirRegisters)
{
    const LoadCase& c = GetParam();
    g_DriveModelGroup = c.group;
    g_ParamTableSelect = c.select;
    auto view = MakeView();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("|").toStdString();
    ASSERT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->LoadedTable().table, QString::fromLatin1(c.table));
    ASSERT_EQ(view->RowCount(), c.rows);  // the table holds more
    // A successful load sets the error limit to 20; a failed load leaves it at 0, as
    // ExpectFailedLoad checks.
    EXPECT_EQ(g_ErrorLimit, 20);
    const ParamTableKind kind = view->LoadedTable().kind;
    // The expected name and value of each row come from the same default rows the database fixture
    // stores.
    const std::vector<ParamRow> expected = DefaultRows(kind, c.rows);
    for (int r = 0; r < c.rows; ++r) {
        ASSERT_EQ(view->CellText(r, PARAM_COLUMN_NAME), expected[r].name) << r;
        ASSERT_EQ(view->CellText(r, PARAM_COLUMN_VALUE), expected[r].value) << r;
    }
    for (const auto& [row, reg] : c.rowRegisters)
        EXPECT_EQ(view->RegisterOfRow(row), reg) << c.table << " row " << row;
}

// Groups 0–2 give each row its own number as the register. Group 5 numbers the rows in blocks,
// each block starting a new 0x100 page. In F1, rows 0–8 are 0x2000–0x2008, row 9 opens 0x2100, and
// row 37 is 0x2100 + (37 − 9) = 0x211C. F2 repeats the layout at 0x3000. Pn uses shorter blocks,
// such as rows 4–11 at 0x4100–0x4107.
INSTANTIATE_TEST_SUITE_P(
    Params, EditorLoadTable,
    ::testing::Values(LoadCase{0, 1, "CommonParameters", 256, {{0, 0x00}, {0x3F, 0x3F}, {255, 0xFF}}},
                      LoadCase{1, 0, "CommonParameters", 560, {{0, 0x00}, {559, 559}}},
                      LoadCase{2, 2, "CommonParameters", 384, {{0, 0x00}, {383, 383}}},
                      LoadCase{5, 0, "2CommonParametersF1", 413,
                               {{0, 0x2000}, {8, 0x2008}, {9, 0x2100}, {37, 0x211C}, {38, 0x2200}, {53, 0x220F},
                                {54, 0x2300}, {95, 0x2329}, {96, 0x2400}, {142, 0x242E}, {143, 0x2500},
                                {156, 0x250D}, {157, 0x2600}, {412, 0x26FF}}},
                      LoadCase{5, 1, "2CommonParametersF2", 413,
                               {{0, 0x3000}, {8, 0x3008}, {9, 0x3100}, {37, 0x311C}, {157, 0x3600}, {412, 0x36FF}}},
                      LoadCase{5, 2, "2CommonParametersPn", 63,
                               {{0, 0x4000}, {3, 0x4003}, {4, 0x4100}, {11, 0x4107}, {12, 0x4200}, {19, 0x4207},
                                {20, 0x4300}, {23, 0x4303}, {24, 0x4400}, {35, 0x440B}, {36, 0x4500},
                                {49, 0x450D}, {50, 0x4600}, {62, 0x460C}}}));

TEST_F(EditorViewTest, CellsShowTheRowsColumnsAndCheckMarks)
{
    {
        ParamDb db(folder.DatabasePath());
        // The common table is rebuilt from rows edited below, to cover each cell and check form.
        db.Exec("DROP TABLE CommonParameters");
        std::vector<ParamRow> rows = DefaultRows(ParamTableKind::Common, 256);
        // Row 1 gets its own text in every column and the stored true check value, −1.
        rows[1] = {1, "额定转速", "3000", QStringLiteral("rpm"), 1, 6000, "只读", "速度", "电机额定转速", -1};
        rows[2].check = 0;
        rows[3].check = 1;       // true, but not the stored true value
        rows[4].check = 65535;   // -1 as 16 bits
        // A NULL check mark reads as unchecked.
        rows[5].check = std::nullopt;
        rows[6].unit = std::nullopt;
        rows[7].value = "-40";
        db.CreateTable("CommonParameters", rows);
    }
    auto view = MakeView();
    ASSERT_TRUE(view->IsLoaded());
    const QStringList row1 = {"额定转速", "3000", "rpm", "1", "6000", "只读", "速度", "电机额定转速"};
    for (int c = 0; c < PARAM_COLUMN_COUNT; ++c)
        EXPECT_EQ(view->CellText(1, c), row1[c]) << c;
    EXPECT_TRUE(view->IsRowChecked(1));
    EXPECT_FALSE(view->IsRowChecked(2));
    EXPECT_FALSE(view->IsRowChecked(3));
    EXPECT_TRUE(view->IsRowChecked(4));
    EXPECT_FALSE(view->IsRowChecked(5));
    // A NULL unit shows as an empty cell.
    EXPECT_EQ(view->CellText(6, PARAM_COLUMN_UNIT), "");
    EXPECT_EQ(view->CellText(7, PARAM_COLUMN_VALUE), "-40");
    // A negative value in row 7 is shown as stored. That row's minimum, from the default rows,
    // reads −32768.
    EXPECT_EQ(view->CellText(7, PARAM_COLUMN_MIN), "-32768");
}

TEST_F(EditorViewTest, RowsComeInRowNumberOrderWhateverTheOrderTheyWereStoredIn)
{
    {
        ParamDb db(folder.DatabasePath());
        db.Exec("DROP TABLE \"2CommonParametersPn\"");
        std::vector<ParamRow> rows = DefaultRows(ParamTableKind::Pn, 63);
        // The Pn rows are stored in reverse, so only sorting by row number can yield the order
        // checked below.
        std::reverse(rows.begin(), rows.end());
        db.CreateTable("2CommonParametersPn", rows);
    }
    g_DriveModelGroup = 5;
    g_ParamTableSelect = 2;
    auto view = MakeView();
    ASSERT_EQ(view->RowCount(), 63);
    EXPECT_EQ(view->CellText(0, PARAM_COLUMN_NAME), "P0.000");
    // Row 50 is the first row of the 0x4600 block in the load cases, and its name follows that
    // numbering.
    EXPECT_EQ(view->CellText(50, PARAM_COLUMN_NAME), "P0.600");
    EXPECT_EQ(view->CellText(62, PARAM_COLUMN_NAME), "P0.60C");
}

// A load that fails shows its box and an empty list, and leaves colours and the error limit alone.
void ExpectFailedLoad(const CRVParaEditorView& view, const MessageBoxCapture& boxes, const QString& text)
{
    EXPECT_FALSE(view.IsLoaded());
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(boxes.Texts(), QStringList{text});
    // A failed load leaves the error limit at 0, not the 20 a successful load sets.
    EXPECT_EQ(g_ErrorLimit, 0);
    // The list keeps its own palette and does not take the loaded colour checked in
    // ColumnsLooksAndColours.
    EXPECT_NE(view.ListCtrl()->palette().color(QPalette::Base), QColor(224, 221, 239));
    // The columns are set up even when no rows load.
    EXPECT_EQ(view.ListCtrl()->model()->columnCount(), PARAM_COLUMN_COUNT);
}

TEST_F(EditorViewTest, ATableShortOfRowsSaysSoAndGivesNoRows)
{
    {
        ParamDb db(folder.DatabasePath());
        // Deleting row 412 leaves 412 rows against the 413 the list needs, so the whole load is
        // refused.
        db.Exec("DELETE FROM \"2CommonParametersF2\" WHERE RowNo >= 412");
    }
    g_DriveModelGroup = 5;
    g_ParamTableSelect = 1;
    auto view = MakeView();
    ExpectFailedLoad(*view, boxes, "表 2CommonParametersF2 只有 412 行，少于参数列表的 413 行。");
}

TEST_F(EditorViewTest, AMissingTableIsNamed)
{
    {
        ParamDb db(folder.DatabasePath());
        db.Exec("DROP TABLE \"2CommonParametersF1\"");
    }
    // With the selection left at its reset value, group 5 asks for the F1 table, which this test
    // has dropped.
    g_DriveModelGroup = 5;
    auto view = MakeView();
    ExpectFailedLoad(*view, boxes, "数据库中没有表 2CommonParametersF1。");
}

TEST_F(EditorViewTest, AValueThatIsNoNumberGivesAnErrorAndNoRows)
{
    {
        ParamDb db(folder.DatabasePath());
        db.Exec("UPDATE CommonParameters SET \"参数值\" = 'abc' WHERE RowNo = 200");
    }
    auto view = MakeView();
    // The bad value gives exactly one box, and that box names the value column.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains("参数值")) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(view->RowCount(), 0);
}

// A table the load cannot read, or a file another program holds: the box names the column, the row
// and parameter, or the lock, in the program's words; no rows, and the file stays as it was.
struct BrokenTable {
    const char* name;
    const char* damage;  // a statement on the program's database ("" for none)
    bool held;           // another program holds the file with BEGIN EXCLUSIVE
    const char* box;     // %1: the file
};
void PrintTo(const BrokenTable& c, std::ostream* os) { *os << c.name; }

class EditorLoadBroken : public EditorViewTest, public ::testing::WithParamInterface<BrokenTable> {};

TEST_P(EditorLoadBroken, NamesWhatIsWrongAndShowsNoRows)
{
    const BrokenTable& c = GetParam();
    // A case with no damage statement leaves the database as the fixture made it.
    if (*c.damage) {
        ParamDb db(folder.DatabasePath());
        db.Exec(c.damage);
    }
    // The bytes are taken before the load and compared after it, so the load may neither repair
    // nor rewrite the file.
    const QByteArray before = FileBytes(folder.DatabasePath());
    std::optional<OtherProgramHold> holder;
    if (c.held) {
        holder.emplace(folder.DatabasePath());
        ASSERT_TRUE(holder->Held());
    }
    auto view = MakeView();
    // The other program's hold ends once the view has tried to load, before the file is compared.
    holder.reset();
    const QString file = QFileInfo(folder.DatabasePath()).absoluteFilePath();
    // The expected box has %1 replaced by the file's absolute path.
    ExpectFailedLoad(*view, boxes, QString::fromUtf8(c.box).replace("%1", file));
    // Apart from the listed file, table, parameter names and stored bad text, the box must hold no
    // English words.
    EXPECT_TRUE(HoldsNoEnglish(boxes.Texts().value(0), {file, "CommonParameters", "Fn_3f", "Fn_0", "low"}))
        << boxes.Texts().value(0).toStdString();
    EXPECT_EQ(FileBytes(folder.DatabasePath()), before);
}

// Box row numbers count from 1. RowNo 63 appears as row 64 with parameter Fn_3f, and RowNo 0
// appears as row 1 with Fn_0.
INSTANTIATE_TEST_SUITE_P(
    Params, EditorLoadBroken,
    ::testing::Values(
        BrokenTable{"RenamedNameColumn", "ALTER TABLE CommonParameters RENAME COLUMN \"参数\" TO \"参数名\"", false,
                    "表 CommonParameters 中没有列“参数”。"},
        BrokenTable{"NoCheckColumn", "ALTER TABLE CommonParameters DROP COLUMN \"勾选状态\"", false,
                    "表 CommonParameters 中没有列“勾选状态”。"},
        BrokenTable{"TextWhereTheMinimumBelongs",
                    "UPDATE CommonParameters SET \"最小值\" = 'low' WHERE RowNo = 63", false,
                    "表 CommonParameters 第 64 行（参数 Fn_3f）的“最小值”不是整数：“low”。"},
        BrokenTable{"NoValue", "UPDATE CommonParameters SET \"参数值\" = NULL WHERE RowNo = 0", false,
                    "表 CommonParameters 第 1 行（参数 Fn_0）的“参数值”为空，不是整数。"},
        // A long text is shown cut.
        BrokenTable{"LongTextWhereTheValueBelongs",
                    "UPDATE CommonParameters SET \"参数值\" = '数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数' WHERE RowNo = 0", false,
                    "表 CommonParameters 第 1 行（参数 Fn_0）的“参数值”不是整数：“数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数数…”。"},
        BrokenTable{"HeldByAnotherProgram", "", true, "连接系统数据库失败!\n数据库 %1 正被其他程序使用（已锁定）。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorViewTest, AMissingOrForeignFileCannotBeConnectedAndIsNotCreated)
{
    // With no file present, the view fails to connect and does not create one, while g_ParamDbPath
    // still names the folder's database.
    QFile::remove(folder.DatabasePath());
    {
        auto view = MakeView();
        ExpectFailedLoad(*view, boxes, "连接系统数据库失败!");
        EXPECT_FALSE(QFile::exists(folder.DatabasePath()));
        EXPECT_EQ(g_ParamDbPath, folder.DatabasePath());
    }
    boxes.Clear();
    QFile file(folder.DatabasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file that is only text fails with the same connect box.
    file.write("this is no database at all, just text that is long enough to look like a file header");
    file.close();
    auto view = MakeView();
    ExpectFailedLoad(*view, boxes, "连接系统数据库失败!");
}

TEST_F(EditorViewTest, AfterOpenTheChosenFileIsLoaded)
{
    QTemporaryDir other;
    const QString path = other.filePath("chosen.mdb");
    {
        ParamDb db(path);
        std::vector<ParamRow> rows = DefaultRows(ParamTableKind::Common, 256);
        rows[0].name = "chosen";
        db.CreateTable("CommonParameters", rows);
    }
    // With g_UseOpenedParamDb set, the view loads the file named by g_ParamDbFile.
    g_UseOpenedParamDb = 1;
    g_ParamDbFile = path;
    g_ParamDbPath = path;
    auto view = MakeView();
    ASSERT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->CellText(0, PARAM_COLUMN_NAME), "chosen");
    EXPECT_EQ(g_ParamDbPath, path);

    // Clearing the flag sends the next view back to the folder's database, and g_ParamDbPath
    // follows it.
    g_UseOpenedParamDb = 0;
    auto again = MakeView();
    EXPECT_EQ(again->CellText(0, PARAM_COLUMN_NAME), "Fn_0");
    EXPECT_EQ(g_ParamDbPath, folder.DatabasePath());
}

TEST_F(EditorViewTest, CreatingTheViewStopsEveryRunningExchange)
{
    LinkSession::Instance().Claim(LineUser::Transfer);
    LinkSession::Instance().Claim(LineUser::Scope);
    LinkSession::Instance().Claim(LineUser::Monitor);
    LinkSession::Instance().Claim(LineUser::IoMonitor);
    // Creating the view, without OnInitialUpdate, is enough to stop the three exchanges.
    CRVParaEditorView view;
    EXPECT_EQ(g_ExchangeRunning, 0);
    EXPECT_EQ(g_ScopeRunning, 0);
    EXPECT_EQ(g_MonitorRunning, 0);
    EXPECT_EQ(g_IoMonitorRunning, 1);  // not one of the exchanges
    // The IoMonitor claim outlives the view, so the test releases it itself.
    LinkSession::Instance().Release(LineUser::IoMonitor);
}

TEST_F(EditorViewTest, ColumnsLooksAndColours)
{
    auto view = MakeView();
    const QTableView* list = view->ListCtrl();
    const QAbstractItemModel* model = list->model();
    const QStringList captions = {"参数", "参数值", "单位", "最小值", "最大值", "属性", "关联模式", "说明"};
    const int widths[] = {100, 100, 50, 100, 100, 100, 100, 320};
    ASSERT_EQ(model->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]) << c;
        // Captions are left-aligned, and no cell in row 0 is right-aligned or centred.
        EXPECT_TRUE(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignLeft) << c;
        EXPECT_FALSE(model->index(0, c).data(Qt::TextAlignmentRole).toInt() & (Qt::AlignRight | Qt::AlignHCenter)) << c;
        // The model lets no cell be edited; values change only through the in-place edit.
        EXPECT_FALSE(model->flags(model->index(0, c)) & Qt::ItemIsEditable) << c;
    }
    // Only the name column carries a check box.
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(224, 221, 239));
    EXPECT_EQ(list->palette().color(QPalette::Window), QColor(224, 221, 239));
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(40, 40, 40));

    // Narrower than the columns: still no horizontal scroll bar.
    view->resize(300, 400);
    view->show();
    QApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
}

// ---- The in-place edit ----------------------------------------------------------------------------

class InPlaceEditTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        // A second line edit sits beside the view, so a test can move the focus away from the
        // in-place edit.
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        other = new QLineEdit(host.get());
        layout->addWidget(other);
        view = new CRVParaEditorView(host.get());
        layout->addWidget(view);
        host->resize(1100, 700);
        view->OnInitialUpdate();
        host->show();
        // The window is shown and activated so that the focus changes made in the tests reach the
        // edit.
        host->activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(view->IsLoaded());
    }

    QPoint CellCenter(int row, int column) const
    {
        return view->ListCtrl()->visualRect(view->ListCtrl()->model()->index(row, column)).center();
    }

    void Click(int row, int column) { ClickAt(CellCenter(row, column)); }

    void ClickAt(const QPointF& at)
    {
        // Clicks go to the list's viewport in viewport coordinates, the same space visualRect
        // uses.
        LeftClick(view->ListCtrl()->viewport(), at);
        QApplication::processEvents();
    }

    // Each key is sent as a press followed by a release. The text argument carries the character
    // that a press types.
    void Key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &release);
    }

    // The edit counts as shown only if it exists and is visible, since a closed edit may still
    // exist but be hidden.
    bool EditShown() const { return view->InPlaceEdit() && view->InPlaceEdit()->isVisible(); }

    std::unique_ptr<QWidget> host;
    QLineEdit* other = nullptr;
    CRVParaEditorView* view = nullptr;
};

TEST_F(InPlaceEditTest, AClickOnTheValueColumnOpensTheEditOverTheCell)
{
    Click(5, PARAM_COLUMN_VALUE);
    ASSERT_TRUE(EditShown());
    CListViewEdit* edit = view->InPlaceEdit();
    EXPECT_TRUE(view->IsEditActive());
    // Default row 5 holds 50; the cursor sits after its two characters and nothing is selected.
    EXPECT_EQ(edit->text(), "50");
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_FALSE(edit->hasSelectedText());
    EXPECT_EQ(edit->geometry(), view->ListCtrl()->visualRect(view->ListCtrl()->model()->index(5, 1)));
    EXPECT_EQ(edit->m_nItem, 5);
    EXPECT_EQ(edit->m_nSubItem, 1);
    // The edit is a child of the viewport and covers exactly the cell's rectangle.
    EXPECT_EQ(edit->parentWidget(), view->ListCtrl()->viewport());
    EXPECT_TRUE(edit->hasFocus());

    // While it is open, another value cell opens nothing.
    edit->setText("1");
    // While an edit is open, a click on another value cell leaves it on row 5 with its typed text.
    view->OnClickList(8, PARAM_COLUMN_VALUE);
    EXPECT_EQ(edit->m_nItem, 5);
    EXPECT_EQ(edit->text(), "1");
}

TEST_F(InPlaceEditTest, OtherColumnsOpenNoEdit)
{
    // Every column except the value column is clicked, and none opens the edit.
    for (int c : {0, 2, 3, 4, 5, 6, 7}) {
        Click(5, c);
        EXPECT_FALSE(EditShown()) << c;
        EXPECT_FALSE(view->IsEditActive()) << c;
    }
}

TEST_F(InPlaceEditTest, LosingTheFocusCommitsTheTextUnchanged)
{
    Click(5, PARAM_COLUMN_VALUE);
    ASSERT_TRUE(EditShown());
    // The text is committed exactly as typed, with spaces and letters, and is not checked as a
    // number.
    view->InPlaceEdit()->setText(" 12ab ");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(view->CellText(5, PARAM_COLUMN_VALUE), " 12ab ");
    EXPECT_FALSE(EditShown());
    EXPECT_FALSE(view->IsEditActive());

    // And the next click opens it again, on another row.
    Click(9, PARAM_COLUMN_VALUE);
    ASSERT_TRUE(EditShown());
    // Default row 9 holds 90.
    EXPECT_EQ(view->InPlaceEdit()->text(), "90");
}

TEST_F(InPlaceEditTest, TheWheelCommitsAndEnterDoesNothing)
{
    Click(5, PARAM_COLUMN_VALUE);
    CListViewEdit* edit = view->InPlaceEdit();
    ASSERT_TRUE(EditShown());
    edit->setText("77");
    // Neither Return nor Enter commits the text or closes the edit.
    Key(edit, Qt::Key_Return);
    Key(edit, Qt::Key_Enter);
    EXPECT_TRUE(EditShown());
    EXPECT_TRUE(view->IsEditActive());
    EXPECT_EQ(view->CellText(5, PARAM_COLUMN_VALUE), "50");

    const QPointF at(5, 5);
    QWheelEvent wheel(at, edit->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A wheel turn over the edit commits the typed text and closes the edit.
    QApplication::sendEvent(edit, &wheel);
    EXPECT_EQ(view->CellText(5, PARAM_COLUMN_VALUE), "77");
    EXPECT_FALSE(EditShown());
    EXPECT_FALSE(view->IsEditActive());
}

TEST_F(InPlaceEditTest, ShiftPInTheListOrTheEditAsksForTheCompareDialog)
{
    int asked = 0;
    QObject::connect(view, &CRVParaEditorView::paraCompareRequested, [&asked] { ++asked; });
    // Plain p asks for nothing; only Shift+P asks for the dialog.
    Key(view->ListCtrl(), Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_EQ(asked, 0);
    Key(view->ListCtrl(), Qt::Key_P, Qt::ShiftModifier, "P");
    EXPECT_EQ(asked, 1);

    Click(5, PARAM_COLUMN_VALUE);
    ASSERT_TRUE(EditShown());
    // Shift+P inside the edit also asks for the dialog.
    Key(view->InPlaceEdit(), Qt::Key_P, Qt::ShiftModifier, "P");
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(view->InPlaceEdit()->text(), "50P");  // the key still reaches the edit
    Key(view->InPlaceEdit(), Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_EQ(asked, 2);
}

TEST_F(InPlaceEditTest, CheckAllAndNoneTakeTheSelectedRowsOrElseEveryRow)
{
    QTableView* list = view->ListCtrl();
    auto selectRow = [list](int row) {
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Rows 2, 7 and 200 are selected, so OnCheckAll checks only those three.
    selectRow(2);
    selectRow(7);
    selectRow(200);
    view->OnCheckAll();
    for (int r = 0; r < view->RowCount(); ++r)
        ASSERT_EQ(view->IsRowChecked(r), r == 2 || r == 7 || r == 200) << r;

    // With nothing selected, the same call checks every row.
    list->clearSelection();
    view->OnCheckAll();
    for (int r = 0; r < view->RowCount(); ++r)
        ASSERT_TRUE(view->IsRowChecked(r)) << r;

    selectRow(7);
    view->OnUncheckAll();
    for (int r = 0; r < view->RowCount(); ++r)
        ASSERT_EQ(view->IsRowChecked(r), r != 7) << r;

    list->clearSelection();
    view->OnUncheckAll();
    for (int r = 0; r < view->RowCount(); ++r)
        ASSERT_FALSE(view->IsRowChecked(r)) << r;
}

TEST_F(InPlaceEditTest, AClickOnARowsCheckBoxTogglesItInTheModel)
{
    const QRect cell = view->ListCtrl()->visualRect(view->Model()->index(4, PARAM_COLUMN_NAME));
    // A point 10 pixels inside the left edge of the name cell lands on its check box.
    const QPointF box(cell.left() + 10, cell.center().y());
    ASSERT_FALSE(view->IsRowChecked(4));
    ClickAt(box);
    // The click toggles only row 4, in the model.
    EXPECT_TRUE(view->Model()->IsChecked(4));
    EXPECT_FALSE(view->IsRowChecked(3));
    EXPECT_FALSE(view->IsRowChecked(5));
    ClickAt(box);
    EXPECT_FALSE(view->Model()->IsChecked(4));
    // Clicking the check box opens no edit.
    EXPECT_FALSE(EditShown());
}

TEST_F(EditorViewTest, CheckAllOnThePTableChecksItsRows)
{
    g_DriveModelGroup = 5;
    g_ParamTableSelect = 2;
    auto view = MakeView();
    view->OnCheckAll();
    ASSERT_EQ(view->RowCount(), 63);
    // All 63 rows of the Pn table are checked, not only the 256-row common layout.
    for (int r = 0; r < 63; ++r)
        EXPECT_TRUE(view->IsRowChecked(r)) << r;
}

// A view living in a docking pane: it has no document.
class PaneView : public CView {
public:
    PaneView()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }
    // The edit takes the focus, which makes the pane view the active one.
    QLineEdit* edit;
};

TEST_F(EditorViewTest, TheEditCommitsToItsOwnListWhenAPaneViewTakesTheFocus)
{
    CMainFrame frame;
    auto* dock = new QDockWidget(QStringLiteral("调试窗口"), &frame);
    auto* pane = new PaneView;
    dock->setWidget(pane);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    frame.resize(1200, 800);
    frame.show();
    frame.activateWindow();
    // The parameter view is opened through the frame, next to a docked pane that has no document.
    ASSERT_TRUE(frame.SwitchView(IDV_RV_PARA_EDITOR));
    auto* view = frame.GetWorkView<CRVParaEditorView>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsLoaded());
    QApplication::processEvents();

    view->OnClickList(4, PARAM_COLUMN_VALUE);
    ASSERT_NE(view->InPlaceEdit(), nullptr);
    view->InPlaceEdit()->setText("321");
    pane->edit->setFocus();
    QApplication::processEvents();
    // The focus move makes the pane the active view, which commits the open edit to the parameter
    // list.
    ASSERT_EQ(frame.GetActiveView(), pane);
    EXPECT_EQ(view->CellText(4, PARAM_COLUMN_VALUE), "321");
    EXPECT_FALSE(view->InPlaceEdit()->isVisible());
    EXPECT_FALSE(view->IsEditActive());
    // After that commit, the next click opens the edit again.
    view->OnClickList(6, PARAM_COLUMN_VALUE);
    EXPECT_TRUE(view->IsEditActive());
}

TEST_F(EditorViewTest, ModbusExceptionCodesOneToFourHaveTheirBox)
{
    CRVParaEditorView view;
    // Only codes 1–4 each show their box. Codes 0, 5 and −1 show nothing.
    for (int code : {0, 1, 2, 3, 4, 5, -1})
        view.OnModbusException(code);
    EXPECT_EQ(boxes.Texts(), (QStringList{"下位机回复:异常码01-非法功能!", "下位机回复:异常码02-非法数据地址!",
                                          "下位机回复:异常码03-非法数据值!", "下位机回复:异常码04-从站设备故障!"}));
}

} // namespace

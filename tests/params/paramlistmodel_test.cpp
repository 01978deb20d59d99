// The parameter list model: the entries a transfer takes from it, the values it takes back, its
// view-facing interface, and the database load into its rows.
#include "paramdbfixture.h"
#include "params/paramlistmodel.h"
#include "params/paramload.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>

namespace {

// Limits default to the full signed 16-bit range -32768..32767, and the row is unchecked unless
// asked.
ParamListRow Row(const char* name, const char* value, const char* min = "-32768", const char* max = "32767",
                 bool checked = false)
{
    ParamListRow row;
    row.cells[PARAM_COLUMN_NAME] = QString::fromUtf8(name);
    row.cells[PARAM_COLUMN_VALUE] = QString::fromUtf8(value);
    row.cells[PARAM_COLUMN_MIN] = QString::fromUtf8(min);
    row.cells[PARAM_COLUMN_MAX] = QString::fromUtf8(max);
    row.checked = checked;
    return row;
}

// The two-axis F table of axis 1, its rows named "row<r>".
void FillF1(CParamListModel& model)
{
    const ParamTableSpec table = ParamTableFor(5, 0);
    // Every row starts at "0", unchecked, with full-range limits; only the names differ, so an
    // entry's name shows which row it came from.
    std::vector<ParamListRow> rows(static_cast<size_t>(table.rowCount), Row("", "0"));
    for (int r = 0; r < table.rowCount; ++r)
        rows[static_cast<size_t>(r)].cells[PARAM_COLUMN_NAME] = QStringLiteral("row%1").arg(r);
    model.Reset(table, std::move(rows));
}

TEST(ParamListModel, CheckedRowsBecomeEntriesInRowOrderWithTheirValuesAndLimits)
{
    CParamListModel model;
    model.Reset(ParamTableFor(0, 0), {Row("a", "1"), Row("b", "40000", "0", "100", true), Row("c", "-5"),
                                      Row("d", " 12 ", "-7", "9", true)});
    std::vector<ParamEntry> entries;
    // true asks for write entries; the read case in the next test passes false.
    ASSERT_TRUE(model.CheckedEntries(&entries, true));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].reg, 1);
    // 40000 exceeds 32767, so the 16-bit value wraps: 40000 - 65536 = -25536.
    EXPECT_EQ(entries[0].value, -25536);  // 40000 in 16 bits
    EXPECT_EQ(entries[0].typed, 40000);   // what the range check compares
    EXPECT_EQ(entries[0].min, 0);
    EXPECT_EQ(entries[0].max, 100);
    EXPECT_EQ(entries[0].row, 1);
    // The name comes from the register, row 1 giving "Fn_1", not from the row's cell "b".
    EXPECT_EQ(entries[0].name, "Fn_1");
    EXPECT_EQ(entries[1].reg, 3);
    // The blanks of " 12 " are dropped before parsing.
    EXPECT_EQ(entries[1].value, 12);
    EXPECT_EQ(entries[1].typed, 12);
    EXPECT_EQ(entries[1].min, -7);
    EXPECT_EQ(entries[1].row, 3);
}

TEST(ParamListModel, AValueThatMayNotBeWrittenNamesItsRegisterAndGivesNoEntries)
{
    CParamListModel model;
    model.Reset(ParamTableFor(0, 0), {Row("a", "1", "0", "9", true), Row("b", "1x", "0", "9", true),
                                      Row("c", "", "0", "9", true)});
    // It is pre-filled with one entry to show that a refusal empties the vector instead of leaving
    // old content.
    std::vector<ParamEntry> entries{ParamEntry{}};
    uint16_t bad = 0;
    EXPECT_FALSE(model.CheckedEntries(&entries, true, &bad));
    // "1x" in row 1 is the first value that fails, and in this table row 1 is register 1; the
    // empty text of row 2 is not the one reported.
    EXPECT_EQ(bad, 1);
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(model.WriteEntries(&entries, false, WRITE_GUARD_DEFAULT_CODES, &bad));
    EXPECT_TRUE(entries.empty());
    // A read takes any text: it is replaced by the drive's value.
    ASSERT_TRUE(model.CheckedEntries(&entries, false));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].value, 1);
    EXPECT_EQ(entries[2].value, 0);
}

TEST(ParamListModel, AWriteOfTheTwoAxisTableNamesTheGuardByItsRowAndTheSaveFlagByItsRegister)
{
    CParamListModel model;
    FillF1(model);
    model.SetText(9, PARAM_COLUMN_VALUE, QStringLiteral("500"));
    model.SetChecked(9, true);
    std::vector<ParamEntry> entries;
    ASSERT_TRUE(model.WriteEntries(&entries, true, WRITE_GUARD_DEFAULT_CODES));
    ASSERT_EQ(entries.size(), 5u);
    // 0x450A opens and closes the list of entries. It lies outside the F1 table, so it is named
    // Fn_ plus its hex. 0x2119 lies inside the table and takes the name cell of its row; the row's
    // own register 0x2100 follows with 500.
    EXPECT_EQ(entries[0].reg, 0x450A);
    EXPECT_EQ(entries[0].name, "Fn_450a");  // no register of this table
    EXPECT_EQ(entries[1].reg, 0x2119);
    EXPECT_EQ(entries[1].name, model.Text(RowOfRegister(ParamTableKind::F1, 0x2119), PARAM_COLUMN_NAME));
    EXPECT_EQ(entries[2].reg, 0x2100);
    EXPECT_EQ(entries[2].name, "row9");
    EXPECT_EQ(entries[2].value, 500);
    EXPECT_EQ(entries[4].reg, 0x450A);
}

TEST(ParamListModel, TheViewFacingInterfaceEditsTextsAndCheckBoxes)
{
    CParamListModel model;
    model.Reset(ParamTableFor(0, 0), {Row("a", "1"), Row("b", "2"), Row("c", "3")});
    int changed = 0;
    // The counter sees one dataChanged per accepted edit, so the check box and the text below
    // bring it to 2.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), PARAM_COLUMN_COUNT);

    const QModelIndex check = model.index(1, PARAM_COLUMN_NAME);
    EXPECT_EQ(check.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.setData(check, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.IsChecked(1));
    EXPECT_EQ(check.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Only the name column carries a check box; the value column neither reports a check state nor
    // accepts one.
    EXPECT_FALSE(model.index(1, PARAM_COLUMN_VALUE).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.setData(model.index(1, PARAM_COLUMN_VALUE), Qt::Checked, Qt::CheckStateRole));

    // Texts are taken as given.
    EXPECT_TRUE(model.setData(model.index(2, PARAM_COLUMN_VALUE), QStringLiteral(" 7a ")));
    EXPECT_EQ(model.Text(2, PARAM_COLUMN_VALUE), " 7a ");
    EXPECT_EQ(model.index(2, PARAM_COLUMN_VALUE).data().toString(), " 7a ");
    EXPECT_EQ(changed, 2);

    // Outside the table nothing changes and nothing is announced.
    EXPECT_FALSE(model.SetText(3, PARAM_COLUMN_VALUE, QStringLiteral("1")));
    EXPECT_FALSE(model.SetText(0, PARAM_COLUMN_COUNT, QStringLiteral("1")));
    // -1, 3 and 99 all lie outside 0..2, so the call changes nothing and emits no signal.
    model.SetCheckedRows({-1, 3, 99}, true);
    EXPECT_EQ(changed, 2);
    // Reading outside the table gives an empty string instead of failing.
    EXPECT_EQ(model.Text(5, PARAM_COLUMN_NAME), QString());
    EXPECT_FALSE(model.IsChecked(-1));

    model.SetAllChecked(true);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(model.IsChecked(r)) << r;
    model.SetCheckedRows({0, 2}, false);
    EXPECT_FALSE(model.IsChecked(0));
    EXPECT_TRUE(model.IsChecked(1));
    EXPECT_FALSE(model.IsChecked(2));

    // The number is written as decimal text, the lowest 16-bit value included.
    model.SetReadValue(1, -32768);
    EXPECT_EQ(model.Text(1, PARAM_COLUMN_VALUE), "-32768");
}

// Members are built in order: the state guard resets the program first, then the folder sets the
// data-folder override. Destruction runs in reverse.
class ParamLoad : public ::testing::Test {
protected:
    bool Load(const ParamTableSpec& table, std::vector<ParamListRow>* rows, QString* error)
    {
        db::Connection connection;
        // A failed open returns false without touching rows or error.
        if (!connection.Open(folder.DatabasePath()))
            return false;
        const bool ok = LoadParamRows(connection, table, rows, error);
        connection.Close();
        return ok;
    }

    EditorStateGuard state;
    ParamDbFolder folder;
};

TEST_F(ParamLoad, ReadsTheFirstRowsOfTheTableWithoutAWindow)
{
    std::vector<ParamListRow> rows;
    QString error;
    ASSERT_TRUE(Load(ParamTableFor(5, 2), &rows, &error)) << error.toStdString();
    // Row 62's name "P0.60C" shows its register is 0x460C, not 0x4000 + 62, so rows do not map
    // onto consecutive registers.
    ASSERT_EQ(rows.size(), 63u);  // of the 70 rows the table holds
    EXPECT_EQ(rows[0].cells[PARAM_COLUMN_NAME], "P0.000");
    EXPECT_EQ(rows[62].cells[PARAM_COLUMN_NAME], "P0.60C");
}

TEST_F(ParamLoad, ATableShortOfRowsGivesTheErrorAndNoRows)
{
    {
        ParamDb db(folder.DatabasePath());
        // Rows 0..39 are left, fewer than the 63 the table needs.
        db.Exec("DELETE FROM \"2CommonParametersPn\" WHERE RowNo >= 40");
    }
    // Three rows beforehand show that the failed load empties the vector.
    std::vector<ParamListRow> rows(3);
    QString error;
    EXPECT_FALSE(Load(ParamTableFor(5, 2), &rows, &error));
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

// Parameter text files: the exact bytes an export writes, the import of such a file, and the files
// an import refuses without touching the list.
#include "params/paramlistmodel.h"
#include "params/paramtextfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fixed moment, so the date line that ends every export is always the same bytes.
const QDateTime kWhen(QDate(2024, 3, 7), QTime(14, 5, 9));
constexpr uint32_t kSeed = 1;  // draws the pair 748, 670

// A list of the table of group (5: the F table of axis 1) whose row r holds value(r).
void Fill(CParamListModel& model, int group, const std::function<QString(int)>& value)
{
    // Select 0, so group 5 yields the F table of axis 1.
    const ParamTableSpec table = ParamTableFor(group, 0);
    std::vector<ParamListRow> rows(static_cast<size_t>(table.rowCount));
    for (int r = 0; r < table.rowCount; ++r) {
        // Rows are named P0, P1, … so a refusal message can name the row, as in "P17".
        rows[static_cast<size_t>(r)].cells[PARAM_COLUMN_NAME] = QStringLiteral("P%1").arg(r);
        rows[static_cast<size_t>(r)].cells[PARAM_COLUMN_VALUE] = value(r);
        // Rows 0, 3, 6, … are checked, so an import can be shown to keep the marks as they were.
        rows[static_cast<size_t>(r)].checked = r % 3 == 0;
    }
    model.Reset(table, std::move(rows));
}

// A distinct value per row, negative for low rows: row 0 is -5000, row 5 is -4815, row 255 is
// 4435, and row 559 is 15683, still within 16 bits.
QString Signed(int r) { return QString::number(r * 37 - 5000); }

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // EXPECT, not ASSERT, because the helper returns a value; a file that fails to open gives
    // empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate so a shorter write replaces the whole old content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A snapshot of the value column, so a refused import can be proven to change nothing.
std::vector<QString> Values(const CParamListModel& model)
{
    std::vector<QString> out;
    for (int r = 0; r < model.RowCount(); ++r)
        out.push_back(model.Text(r, PARAM_COLUMN_VALUE));
    return out;
}

class ParamTextFileTest : public ::testing::Test {
protected:
    // Every test gets a fresh temporary folder, removed when the fixture ends.
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Exports the list with the fixed pair and date; the file's bytes.
    QByteArray Export(CParamListModel& model, const QString& path)
    {
        CParamTextFile file(&model);
        // The seed and clock fix the drawn pair and the date, which makes the export's bytes
        // exact.
        file.SetSeed(kSeed);
        file.SetClock([] { return kWhen; });
        QString message;
        EXPECT_TRUE(file.Export(path, &message));
        EXPECT_EQ(message, QStringLiteral("参数保存完毕！"));
        return ReadAll(path);
    }

    QTemporaryDir m_dir;
};

TEST(ParamTextCheck, DerivedNumbersFollowTheRuleAndCatchEveryDigitChange)
{
    // The worked pair: 123 and 456 give the check numbers 570 and 158.
    const ParamTextCheck check = MakeParamTextCheck(123, 456);
    EXPECT_EQ(check.c, 570);
    EXPECT_EQ(check.d, 158);
    // Seed 1 draws 748 and 670, the same pair the export writes with kSeed.
    std::mt19937 gen(kSeed);
    const ParamTextCheck drawn = DrawParamTextCheck(gen);
    EXPECT_EQ(drawn.a, 748);
    EXPECT_EQ(drawn.b, 670);
    // Every pair the export may draw: numbers below 1000, and a changed digit of a or b changes c or d.
    for (int a = 100; a <= 1000; ++a) {
        for (int b = 100; b <= 1000; b += 7) {
            const ParamTextCheck k = MakeParamTextCheck(a, b);
            // The derived numbers stay below 1000, so each fits in three digits on the check line.
            ASSERT_LT(k.c, 1000);
            ASSERT_LT(k.d, 1000);
            // Each other digit at the units, tens and hundreds place of a must change c or d, so a
            // single-digit edit of a fails the check.
            for (int place : {1, 10, 100}) {
                const int digit = (a / place) % 10;
                for (int other = 0; other < 10; ++other) {
                    if (other == digit)
                        continue;
                    const ParamTextCheck m = MakeParamTextCheck(a + (other - digit) * place, b);
                    ASSERT_TRUE(m.c != k.c || m.d != k.d) << a << " " << b << " place " << place;
                }
            }
        }
    }
}

TEST_F(ParamTextFileTest, TwoAxisExportIsTheGoldenBytes)
{
    CParamListModel model;
    // On group 5, row 0 holds -5 and every other row 77.
    Fill(model, 5, [](int r) { return r == 0 ? QStringLiteral("-5") : QStringLiteral("77"); });
    const QByteArray bytes = Export(model, Path("f1.dat"));
    // Here: the check line (748 670 952 693), a blank line, one row line, a blank line and the
    // date line. There is no group line, every line ends in CR CR LF, and the date line has no
    // end.
    EXPECT_EQ(bytes, QByteArray("748 670 952 693\r\r\n\r\r\nFn_0    -5\r\r\n\r\r\n"
                                "------------------------2024- 3- 7--14:  5:  9------------------------"));
}

TEST_F(ParamTextFileTest, SingleAxisExportWritesEveryRowOfTheGroup)
{
    CParamListModel model;
    // Row 3 "40000" and row 4 " 12 " show what the export does to the typed text.
    Fill(model, 0, [](int r) { return r == 3 ? QStringLiteral("40000") : r == 4 ? QStringLiteral(" 12 ") : Signed(r); });
    const QByteArray bytes = Export(model, Path("g0.dat"));

    // Single-axis files carry the group number on their own line after the check line and its
    // blank line.
    QByteArray expected("748 670 952 693\r\r\n\r\r\n0\r\r\n\r\r\n");
    for (int r = 0; r < 256; ++r) {
        // The export writes the 16-bit value: 40000 comes out as -25536, and the blanks around 12
        // are dropped.
        const QString value = r == 3 ? QStringLiteral("-25536") : r == 4 ? QStringLiteral("12") : Signed(r);
        // Each row is "Fn_", the row in lower-case hex, four blanks and the value.
        expected += QStringLiteral("Fn_%1    %2\r\r\n").arg(r, 0, 16).arg(value).toLatin1();
    }
    expected += "\r\r\n------------------------2024- 3- 7--14:  5:  9------------------------";
    EXPECT_EQ(bytes, expected);
    // 261 LF: check, blank, group, blank, 256 rows and the blank line before the date, which
    // itself has no line end.
    EXPECT_EQ(bytes.count('\n'), 261);
    EXPECT_TRUE(bytes.startsWith("748 670 952 693\r\r\n\r\r\n0\r\r\n\r\r\nFn_0    -5000\r\r\nFn_1    -4963\r\r\n"));
    // The last row, 255, is Fn_ff with 4435.
    EXPECT_TRUE(bytes.contains("\r\r\nFn_ff    4435\r\r\n\r\r\n----"));
}

TEST_F(ParamTextFileTest, ExportReplacesALongerFileWhole)
{
    const QString path = Path("old.dat");
    // 20000 bytes, more than the export writes, so leftover tail bytes would show as 'x'.
    WriteAll(path, QByteArray(20000, 'x'));
    CParamListModel model;
    Fill(model, 2, Signed);
    const QByteArray bytes = Export(model, path);
    EXPECT_TRUE(bytes.endsWith("------------------------2024- 3- 7--14:  5:  9------------------------"));
    EXPECT_FALSE(bytes.contains('x'));
    // Group 2 has 384 rows, and each is written.
    EXPECT_EQ(bytes.count("Fn_"), 384);
}

TEST_F(ParamTextFileTest, ExportOverAPrivateFileKeepsItPrivate)
{
    const QString path = Path("private.dat");
    WriteAll(path, "old");
    // Read and write for the owner only.
    const auto kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(path, kPrivate));
    CParamListModel model;
    Fill(model, 0, Signed);
    EXPECT_NE(Export(model, path), "old");
    // The user bits are masked out because they describe the current user, not the file's owner,
    // group or others. What remains must be exactly owner read and write.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              kPrivate);
}

TEST_F(ParamTextFileTest, ExportWithAValueThatIsNoNumberWritesNothing)
{
    const QString path = Path("kept.dat");
    WriteAll(path, "what was there");
    CParamListModel model;
    // Only row 17 holds text that is no number.
    Fill(model, 0, [](int r) { return r == 17 ? QStringLiteral("12abc") : QStringLiteral("1"); });
    CParamTextFile file(&model);
    QString message;
    EXPECT_FALSE(file.Export(path, &message));
    // The message names the row and quotes its text.
    EXPECT_TRUE(message.contains(QStringLiteral("P17"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("12abc")));
    // A refused export leaves the existing file with its bytes.
    EXPECT_EQ(ReadAll(path), QByteArray("what was there"));

    // A folder that does not exist: the box says so.
    Fill(model, 0, Signed);
    EXPECT_FALSE(file.Export(m_dir.filePath(QStringLiteral("no/such/folder/x.dat")), &message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("文件无法创建！"))) << message.toStdString();
}

TEST_F(ParamTextFileTest, ImportOfAnExportRestoresTheValuesAndLeavesTheCheckMarks)
{
    const QString path = Path("round.dat");
    CParamListModel model;
    Fill(model, 0, Signed);
    Export(model, path);
    // Every value is zeroed so the import must supply each one.
    Fill(model, 0, [](int) { return QStringLiteral("0"); });
    // Row 1 was unchecked by Fill; the import must not reset this mark.
    model.SetChecked(1, true);

    CParamTextFile file(&model);
    // A non-empty message, so a successful import has to clear it.
    QString message = QStringLiteral("stale");
    ASSERT_TRUE(file.Import(path, &message)) << message.toStdString();
    EXPECT_TRUE(message.isEmpty());
    for (int r = 0; r < 256; ++r)
        ASSERT_EQ(model.Text(r, PARAM_COLUMN_VALUE), Signed(r)) << r;
    // Rows 0 and 2 keep Fill's marks and row 1 keeps the one set above.
    EXPECT_TRUE(model.IsChecked(0));
    EXPECT_TRUE(model.IsChecked(1));
    EXPECT_FALSE(model.IsChecked(2));
}

TEST_F(ParamTextFileTest, ImportTakesFilesWithPlainLineEnds)
{
    const QString path = Path("lf.dat");
    CParamListModel model;
    Fill(model, 5, [](int) { return QStringLiteral("9"); });
    // The check line is the worked pair 123 456 570 158. The ends are LF only except one CR LF,
    // and there is no group line, as in a two-axis file.
    WriteAll(path, "123 456 570 158\n\nFn_0    -5\r\n\n------------------------2024- 3- 7--14:  5:  9------------------------\r\n");
    QString message;
    ASSERT_TRUE(CParamTextFile(&model).Import(path, &message)) << message.toStdString();
    EXPECT_EQ(model.Text(0, PARAM_COLUMN_VALUE), QStringLiteral("-5"));
    // Rows the file does not list keep their values.
    EXPECT_EQ(model.Text(1, PARAM_COLUMN_VALUE), QStringLiteral("9"));
}

// A file exported here that went through another system's tools: its line ends LF, CR LF or
// CR CR LF, also mixed, the date line with a line end of its own or none. Each gives the values back.
TEST_F(ParamTextFileTest, ImportTakesLfCrLfAndCrCrLfLineEndsOfAnExportedFile)
{
    CParamListModel source;
    Fill(source, 0, Signed);
    const QByteArray exported = Export(source, Path("out.dat"));
    // The export ends every line with CR CR LF.
    ASSERT_EQ(exported.count("\r\r\n"), exported.count('\n'));
    // Rebuilds the export with its Nth CR CR LF replaced by ends[N mod size], then appends last
    // after the date line.
    const auto withEnds = [&exported](const std::vector<QByteArray>& ends, const QByteArray& last) {
        QByteArray out;
        qsizetype pos = 0;
        std::size_t line = 0;
        for (qsizetype end = exported.indexOf("\r\r\n", pos); end >= 0; end = exported.indexOf("\r\r\n", pos)) {
            out += exported.mid(pos, end - pos) + ends[line++ % ends.size()];
            // Skips the three bytes of the replaced line end.
            pos = end + 3;
        }
        return out + exported.mid(pos) + last;
    };
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"LF", withEnds({"\n"}, "")},
        {"CR LF", withEnds({"\r\n"}, "")},
        {"CR LF, date line ended", withEnds({"\r\n"}, "\r\n")},
        {"CR CR LF, date line ended", withEnds({"\r\r\n"}, "\r\r\n")},
        {"mixed", withEnds({"\r\n", "\n", "\r\r\n"}, "\n")},
    };
    for (const auto& c : cases) {
        WriteAll(Path("ends.dat"), c.text);
        CParamListModel model;
        // A fresh zeroed list each case, so one case's import cannot pass another's check.
        Fill(model, 0, [](int) { return QStringLiteral("0"); });
        QString message;
        ASSERT_TRUE(CParamTextFile(&model).Import(Path("ends.dat"), &message)) << c.name << ": " << message.toStdString();
        for (int r = 0; r < 256; ++r)
            ASSERT_EQ(model.Text(r, PARAM_COLUMN_VALUE), Signed(r)) << c.name << " row " << r;
    }
}

TEST_F(ParamTextFileTest, FileOfALargerGroupFillsTheRowsTheListHas)
{
    const QString path = Path("g1.dat");
    CParamListModel big;
    // Group 1 has 560 rows, more than group 0's 256.
    Fill(big, 1, Signed);
    Export(big, path);

    CParamListModel model;
    Fill(model, 0, [](int) { return QStringLiteral("0"); });
    QString message;
    ASSERT_TRUE(CParamTextFile(&model).Import(path, &message)) << message.toStdString();
    // The file's extra rows are dropped, and the list keeps its row count.
    ASSERT_EQ(model.RowCount(), 256);
    for (int r = 0; r < 256; ++r)
        ASSERT_EQ(model.Text(r, PARAM_COLUMN_VALUE), Signed(r)) << r;

    // The other way round the file's rows fill the first rows, the rest keep their values.
    CParamListModel small;
    Fill(small, 0, [](int) { return QStringLiteral("4"); });
    Export(small, path);
    // Importing a 256-row file into the 560-row list: rows 0..255 become 4, rows 256 on keep their
    // Signed values.
    ASSERT_TRUE(CParamTextFile(&big).Import(path, &message));
    EXPECT_EQ(big.Text(255, PARAM_COLUMN_VALUE), QStringLiteral("4"));
    EXPECT_EQ(big.Text(256, PARAM_COLUMN_VALUE), Signed(256));
    EXPECT_EQ(big.Text(559, PARAM_COLUMN_VALUE), Signed(559));
}

// ---- Files an import refuses: the list keeps every value --------------------------------------

struct BadFile {
    // Used as the name of the instantiated test.
    const char* name;
    std::function<QByteArray(const QByteArray&)> edit;  // from a good group-0 export
    const char* message;                                // the box text (its start)
};

// Combines the fixture's temporary folder with one BadFile per instance.
class ParamTextRefusal : public ParamTextFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ParamTextRefusal, LeavesTheListUntouched)
{
    const QString path = Path("bad.dat");
    CParamListModel source;
    Fill(source, 0, Signed);
    // A valid group-0 export whose bytes the case then edits.
    const QByteArray good = Export(source, path);
    WriteAll(path, GetParam().edit(good));

    CParamListModel model;
    // Values "k0", "k1", … differ from any the file holds, so any written row would show.
    Fill(model, 0, [](int r) { return QStringLiteral("k%1").arg(r); });
    const std::vector<QString> before = Values(model);
    QString message;
    EXPECT_FALSE(CParamTextFile(&model).Import(path, &message));
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(GetParam().message))) << message.toStdString();
    EXPECT_EQ(Values(model), before);
}

// Takes a copy and replaces every occurrence.
QByteArray Replace(QByteArray bytes, const char* from, const char* to) { return bytes.replace(from, to); }

const char* kBadCheck = "校验值出错！无法导入数据！请检查数据正误！";
const char* kCutShort = "参数文件不完整，无法导入数据！";

INSTANTIATE_TEST_SUITE_P(
    ParamTextFile, ParamTextRefusal,
    ::testing::Values(
        BadFile{"FirstNumberChanged", [](const QByteArray& b) { return Replace(b, "748 670", "749 670"); }, kBadCheck},
        BadFile{"SecondNumberChanged", [](const QByteArray& b) { return Replace(b, "748 670", "748 170"); }, kBadCheck},
        BadFile{"ThirdNumberChanged", [](const QByteArray& b) { return Replace(b, "952 693", "953 693"); }, kBadCheck},
        BadFile{"FourthNumberChanged", [](const QByteArray& b) { return Replace(b, "952 693", "952 692"); }, kBadCheck},
        BadFile{"FiveNumbers", [](const QByteArray& b) { return Replace(b, "952 693\r", "952 693 1\r"); }, kBadCheck},
        BadFile{"TrailingBlank", [](const QByteArray& b) { return Replace(b, "952 693\r", "952 693 \r"); }, kBadCheck},
        BadFile{"ThreeNumbers", [](const QByteArray& b) { return Replace(b, " 693\r", "\r"); }, kBadCheck},
        // Check numbers of any size are compared, never overflowed.
        BadFile{"HugeCheckNumbers",
                [](const QByteArray& b) { return Replace(b, "748 670 952 693", "999999999 2147483647 952 693"); },
                kBadCheck},
        BadFile{"NegativeCheckNumbers",
                [](const QByteArray& b) { return Replace(b, "748 670 952 693", "-2147483648 -999999999 -5 -7"); },
                kBadCheck},
        BadFile{"NoCheckLine", [](const QByteArray&) { return QByteArray("Fn_0    1\r\r\n"); }, kBadCheck},
        BadFile{"EmptyFile", [](const QByteArray&) { return QByteArray(); }, kBadCheck},
        BadFile{"CutInTheRows", [](const QByteArray& b) { return b.left(b.indexOf("Fn_80")); }, kCutShort},
        BadFile{"CutInTheLastValue", [](const QByteArray& b) { return b.left(b.indexOf("Fn_ff") + 10); }, kCutShort},
        BadFile{"CutBeforeTheDate", [](const QByteArray& b) { return b.left(b.lastIndexOf("\r\r\n") + 3); }, kCutShort},
        BadFile{"CutAfterTheCheck", [](const QByteArray& b) { return b.left(22); }, kCutShort},
        BadFile{"ValueNoNumber", [](const QByteArray& b) { return Replace(b, "Fn_5    -4815", "Fn_5    -48x5"); },
                "参数文件第10行格式错误"},
        BadFile{"ValueOutOfRange", [](const QByteArray& b) { return Replace(b, "Fn_5    -4815", "Fn_5    70000"); },
                "参数文件第10行格式错误"},
        BadFile{"NoGroupLine", [](const QByteArray& b) { return Replace(b, "\r\n0\r", "\r\nx\r"); }, "参数文件第3行格式错误"},
        BadFile{"LongLine", [](const QByteArray& b) { return Replace(b, "Fn_7 ", "Fn_7" + QByteArray(300, ' ')); },
                "参数文件第12行过长"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(ParamTextFileTest, MissingOrHugeFileIsRefused)
{
    CParamListModel model;
    Fill(model, 0, Signed);
    QString message;
    // A file that does not exist.
    EXPECT_FALSE(CParamTextFile(&model).Import(Path("none.dat"), &message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("文件无法打开！")));
    // One byte over kParamTextMaxBytes, made of line ends only.
    WriteAll(Path("huge.dat"), QByteArray(kParamTextMaxBytes + 1, '\n'));
    EXPECT_FALSE(CParamTextFile(&model).Import(Path("huge.dat"), &message));
    EXPECT_EQ(message, QStringLiteral("参数文件过大，无法导入数据！"));
    // Neither refusal touched the list: row 9 still holds Fill's value.
    EXPECT_EQ(model.Text(9, PARAM_COLUMN_VALUE), Signed(9));
}

} // namespace

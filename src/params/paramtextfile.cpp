/*
 * Writes the parameter list's value column to a text file and reads it back into the list. Export
 * takes the row count from the list's drive-model group, checks every value cell, draws a check
 * pair from the member generator and builds the text with FormatParamText, stepping the progress
 * per row. Import reads the bounded file and parses all of it with ParseParamText before it writes
 * any value into the list, so a rejected file leaves the list untouched. The parser accepts a file
 * only when MakeParamTextCheck, recomputed from its first two numbers, gives the last two.
 */
#include "params/paramtextfile.h"

#include "params/paramlistmodel.h"
#include "params/paramtables.h"
#include "platform/files/regularfile.h"

#include <charconv>
#include <string_view>

namespace {

// SplitLines strips every CR before an LF, so lines ending in LF, CR LF or CR CR LF all read the
// same.
constexpr std::string_view kLineEnd = "\r\r\n";
// The dashes open and close the date line; the parser compares only its leading dashes.
constexpr std::string_view kDateDashes = "------------------------";

bool ToInt(std::string_view s, int& v)
{
    // The whole string must be the number. from_chars takes no leading blank or '+', so " 5" and
    // "+5" fail, as does an empty field.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The lines of the text; a line ends at LF, the CRs before it are dropped. False when a line is
// longer than the bound (*longLine: its number).
bool SplitLines(std::string_view text, std::vector<std::string_view>& lines, int* longLine)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(pos, stop - pos);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The line is stored before the length test, so *longLine is its 1-based number: a too
        // long third line gives 3. A final LF adds no empty line, because pos then reaches the
        // end.
        lines.push_back(line);
        if (line.size() > static_cast<std::size_t>(kParamTextMaxLine)) {
            *longLine = static_cast<int>(lines.size());
            return false;
        }
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    return true;
}

bool Fail(QString* message, const QString& text)
{
    // message is optional; without it only false is returned.
    if (message)
        *message = text;
    return false;
}

QString LayoutError(int line) { return QStringLiteral("参数文件第%1行格式错误，无法导入数据！").arg(line); }
QString CutShortText() { return QStringLiteral("参数文件不完整，无法导入数据！"); }

} // namespace

ParamTextCheck MakeParamTextCheck(int a, int b)
{
    // In 64 bits: a file's check line may hold any int, and the sums must not overflow.
    const int c = static_cast<int>((3LL * a + 7LL * b) % 997);
    const int d = static_cast<int>((5LL * a + 11LL * b + 13LL * c) % 991);
    // Both stay below 1000 for any pair from 100..1000; a larger one would be written as 999.
    return {a, b, c > 999 ? 999 : c, d > 999 ? 999 : d};
}

ParamTextCheck DrawParamTextCheck(std::mt19937& gen)
{
    // gen() % 901 lies in 0..900, so a and b lie in 100..1000.
    const int a = 100 + static_cast<int>(gen() % 901u);
    const int b = 100 + static_cast<int>(gen() % 901u);
    return MakeParamTextCheck(a, b);
}

int ParamTextRowCount(int driveModelGroup)
{
    switch (driveModelGroup) {
    case 0: return 256;
    case 1: return 560;
    case 2: return 384;
    // Any other group, including 5 for the two-axis tables, holds a single row.
    default: return 1;
    }
}

int ParamTextGroupOfList(const CParamListModel& model)
{
    const ParamTableSpec& table = model.Table();
    if (IsTwoAxisTable(table.kind))
        return 5;
    // A table of 560 or 384 rows is group 1 or 2; any other single-axis row count, 256 among them,
    // is group 0.
    for (int group : {1, 2})
        if (table.rowCount == ParamTextRowCount(group))
            return group;
    return 0;
}

std::string FormatParamText(const std::vector<int16_t>& values, int driveModelGroup, const ParamTextCheck& check,
                            const QDateTime& when, const std::function<void()>& onRow)
{
    std::string out;
    out.reserve(values.size() * 20 + 128);
    const auto line = [&out](const QString& text) {
        out += text.toStdString();
        out += kLineEnd;
    };
    line(QString::asprintf("%d %d %d %d", check.a, check.b, check.c, check.d));
    line({});
    // Only groups 0..2 get the group line and a blank line after it. A group 5 file's third line
    // is therefore already its Fn_ row, which the parser relies on.
    if (driveModelGroup >= 0 && driveModelGroup <= 2) {
        line(QString::number(driveModelGroup));
        line({});
    }
    for (std::size_t row = 0; row < values.size(); ++row) {
        // The row number serves as the name's register. The parser reads only what follows the
        // last blank, so the four spaces may vary.
        line(FnName(static_cast<uint16_t>(row)) + QStringLiteral("    ") + QString::number(values[row]));
        if (onRow)
            onRow();
    }
    line({});
    const QDate date = when.date();
    const QTime time = when.time();
    // The date line is dashes, the date and time with blank-padded fields, then dashes, with no
    // line end after it.
    out += kDateDashes;
    out += QString::asprintf("%4d-%2d-%2d--%2d: %2d: %2d", date.year(), date.month(), date.day(), time.hour(),
                             time.minute(), time.second())
               .toStdString();
    out += kDateDashes;
    return out;
}

bool ParseParamText(const QByteArray& bytes, ParamTextContent& out, QString* message)
{
    std::vector<std::string_view> lines;
    int longLine = 0;
    if (!SplitLines(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), lines, &longLine))
        return Fail(message, QStringLiteral("参数文件第%1行过长，无法导入数据！").arg(longLine));

    // The check line: four numbers separated by single spaces.
    int numbers[4] = {};
    {
        const std::string_view first = lines.empty() ? std::string_view() : lines[0];
        std::size_t pos = 0;
        int count = 0;
        bool ok = true;
        // count may reach 5, so a fifth field fails the count test. Two spaces in a row leave an
        // empty field, which ToInt refuses, and an empty first line fails the same way.
        while (ok && pos <= first.size() && count < 5) {
            const std::size_t space = first.find(' ', pos);
            const std::size_t stop = space == std::string_view::npos ? first.size() : space;
            if (count < 4)
                ok = ToInt(first.substr(pos, stop - pos), numbers[count]);
            ++count;
            if (space == std::string_view::npos)
                break;
            pos = space + 1;
        }
        // The file's first two numbers are run through the same derivation as the export; its c
        // and d must equal the result.
        const ParamTextCheck expected = MakeParamTextCheck(numbers[0], numbers[1]);
        if (!ok || count != 4 || expected.c != numbers[2] || expected.d != numbers[3])
            return Fail(message, ParamTextBadCheckText());
    }

    // Line 3: the group digit, or for a two-axis file already its one row.
    std::size_t next = 2;
    if (lines.size() <= next)
        return Fail(message, CutShortText());
    int rows = 0;
    // The third line must be exactly one digit. next += 2 skips the group line and the blank after
    // it, so the rows start at the fifth line.
    if (lines[next] == "0" || lines[next] == "1" || lines[next] == "2") {
        out.group = lines[next][0] - '0';
        rows = ParamTextRowCount(out.group);
        next += 2;
    } else if (lines[next].substr(0, 3) == "Fn_") {
        out.group = 5;
        rows = 1;
    } else {
        // Messages count lines from 1, so a bad third line is reported as line next + 1 = 3.
        return Fail(message, LayoutError(static_cast<int>(next) + 1));
    }

    out.values.clear();
    out.values.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r, ++next) {
        if (next >= lines.size())
            return Fail(message, CutShortText());
        // The number after the line's last blank; the register before it is not looked at.
        const std::string_view line = lines[next];
        const std::size_t space = line.rfind(' ');
        const QString value =
            space == std::string_view::npos ? QString() : QString::fromLatin1(line.data() + space + 1, static_cast<qsizetype>(line.size() - space - 1));
        if (!IsWritableValueText(value))
            return Fail(message, LayoutError(static_cast<int>(next) + 1));
        // Accepted values lie in -32768..65535 and are stored cut to 16 bits.
        out.values.push_back(CellTextToInt16(value));
    }
    // An empty line and the date line end a complete file.
    if (next + 1 >= lines.size() || !lines[next].empty() || lines[next + 1].substr(0, kDateDashes.size()) != kDateDashes)
        return Fail(message, CutShortText());
    return true;
}

QString ParamTextSavedText() { return QStringLiteral("参数保存完毕！"); }
QString ParamTextBadCheckText() { return QStringLiteral("校验值出错！无法导入数据！请检查数据正误！"); }

// ---- CParamTextFile ------------------------------------------------------------------------------

CParamTextFile::CParamTextFile(CParamListModel* model) : m_model(model), m_gen(std::random_device{}()) {}

// Reseeding makes the following exports draw the same sequence of pairs.
void CParamTextFile::SetSeed(uint32_t seed) { m_gen.seed(seed); }

void CParamTextFile::Begin(int rows) const
{
    if (m_progress.begin)
        m_progress.begin(rows);
}

void CParamTextFile::Step() const
{
    if (m_progress.step)
        m_progress.step();
}

bool CParamTextFile::Export(const QString& path, QString* message)
{
    const int group = ParamTextGroupOfList(*m_model);
    const int rows = ParamTextRowCount(group);
    // A list holding fewer rows than its group's file is refused before any cell is read.
    if (m_model->RowCount() < rows)
        return Fail(message, QStringLiteral("参数列表未能载入，没有可导出的参数。"));
    std::vector<int16_t> values;
    values.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const QString text = m_model->Text(r, PARAM_COLUMN_VALUE);
        // Every value is checked before anything is written; the message names the first bad row
        // and its text.
        if (!IsWritableValueText(text))
            return Fail(message, QStringLiteral("参数 %1 的参数值“%2”不是 -32768 到 65535 之间的整数，未导出任何参数。")
                                     .arg(m_model->Text(r, PARAM_COLUMN_NAME), text));
        values.push_back(CellTextToInt16(text));
    }
    const ParamTextCheck check = DrawParamTextCheck(m_gen);
    // Progress begins only once all values are accepted, so a refused export reports no rows.
    Begin(rows);
    const std::string text = FormatParamText(values, group, check, m_clock ? m_clock() : QDateTime::currentDateTime(),
                                             [this] { Step(); });

    const platform::FileSaveStatus status = platform::SaveRegularFile(path, text);
    if (status != platform::FileSaveStatus::Ok)
        return Fail(message, platform::FileSaveFailedText(status, path));
    if (message)
        *message = ParamTextSavedText();
    return true;
}

bool CParamTextFile::Import(const QString& path, QString* message)
{
    platform::FileBytes file;
    switch (platform::ReadRegularFile(path, static_cast<std::size_t>(kParamTextMaxBytes), &file)) {
    case platform::FileReadStatus::Ok: break;
    case platform::FileReadStatus::NotRegular: return Fail(message, platform::NotARegularFileText(path));
    case platform::FileReadStatus::TooLarge: return Fail(message, QStringLiteral("参数文件过大，无法导入数据！"));
    default: return Fail(message, QStringLiteral("文件无法打开！\n%1").arg(path));
    }
    // fromRawData does not copy; bytes points into file's buffer, which lives until this function
    // returns.
    const QByteArray bytes = QByteArray::fromRawData(file.View().data(), static_cast<qsizetype>(file.Size()));
    ParamTextContent content;
    // ParseParamText has already set the message on failure.
    if (!ParseParamText(bytes, content, message))
        return false;
    // Rows in file order; rows beyond the list's are passed over.
    const int rows = std::min(m_model->RowCount(), static_cast<int>(content.values.size()));
    Begin(rows);
    for (int r = 0; r < rows; ++r) {
        m_model->SetText(r, PARAM_COLUMN_VALUE, QString::number(content.values[static_cast<std::size_t>(r)]));
        Step();
    }
    if (message)
        message->clear();
    return true;
}

#pragma once
// Parameter text files: the value column of the parameter list written to a plain text file and
// read back. The file starts with a check line "a b c d" (c and d derived from the random pair a,
// b) by which the import recognises files this program wrote; then the drive-model group digit
// (single-axis tables only), one "Fn_<register>    <value>" line per row and a date line. Lines
// end with CR CR LF, the date line has no line end. GUI thread; no widgets.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class CParamListModel;

struct ParamTextCheck {
    int a = 0, b = 0, c = 0, d = 0;
};
// The check line's numbers for the pair a, b.
ParamTextCheck MakeParamTextCheck(int a, int b);
// A pair in 100..1000 drawn from gen, with its derived numbers.
ParamTextCheck DrawParamTextCheck(std::mt19937& gen);

// Rows a file of a drive-model group holds: 256, 560, 384 for groups 0, 1, 2, else 1.
int ParamTextRowCount(int driveModelGroup);
// The group whose file fits the list's table (5 for the two-axis tables).
int ParamTextGroupOfList(const CParamListModel& model);

// The file's bytes: values of rows 0.. in order. onRow (when given) follows each row's line.
std::string FormatParamText(const std::vector<int16_t>& values, int driveModelGroup, const ParamTextCheck& check,
                            const QDateTime& when, const std::function<void()>& onRow = {});

// Bounds of what an import reads.
constexpr int kParamTextMaxLine = 256;               // bytes of one line, without its end
constexpr qint64 kParamTextMaxBytes = 64 * 1024;     // the whole file

// What an import takes from a file: the values in file order.
struct ParamTextContent {
    int group = 0;  // 0, 1, 2, or 5 for a file without group line
    std::vector<int16_t> values;
};
// Parses the file's bytes; false with the text for the user when the check line does not match,
// the file is cut short or a line breaks the layout.
bool ParseParamText(const QByteArray& bytes, ParamTextContent& out, QString* message);

// The texts the user sees.
QString ParamTextSavedText();     // "参数保存完毕！"
QString ParamTextBadCheckText();  // "校验值出错！无法导入数据！请检查数据正误！"

// What an export or an import tells of the rows it goes through: begin with their number once the
// list's values (the file) have been accepted, before the first row; step after each row.
struct ParamTextProgress {
    std::function<void(int rows)> begin;
    std::function<void()> step;
};

// Export and import on one parameter list.
class CParamTextFile {
public:
    explicit CParamTextFile(CParamListModel* model);

    // Who follows the rows (nobody by default).
    void SetProgress(ParamTextProgress progress) { m_progress = std::move(progress); }

    // Fixes the random pair's generator and the date line's time (tests); by default the pair is
    // fresh for every file and the time is the local time now.
    void SetSeed(uint32_t seed);
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Writes the value column of the rows the list's group holds to path. The file is replaced
    // only once it is completely written. Refused (nothing written) when a value is not a whole
    // number in -32768..65535 or the list holds fewer rows than its group. message: the box text
    // (also on success).
    bool Export(const QString& path, QString* message);
    // Reads path and fills the value column in file order; rows the list does not have are passed
    // over. On any error the list is left as it was; message: the box text. Anything but a
    // regular file is refused before it is opened.
    bool Import(const QString& path, QString* message);

private:
    void Begin(int rows) const;
    void Step() const;

    CParamListModel* m_model;
    ParamTextProgress m_progress;
    std::mt19937 m_gen;
    std::function<QDateTime()> m_clock;
};

// corvane-dbseed PATH: writes a fresh database for the program at PATH (normally rvdb.mdb one
// folder above the program's folder). An existing file at PATH is left as it is.
//
// Contents: the settings table SoftWareSettings (52 rows), the parameter tables CommonParameters
// (560 rows), 2CommonParametersF1 and 2CommonParametersF2 (413 rows each), 2CommonParametersPn
// (63 rows), and DefaultParameters (one row per register 0..255, one column per motor code).
// Every table has a row-number key; the database is in rollback-journal mode.
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Param {
    std::string name;
    int value = 0;
    const char* unit = nullptr;  // nullptr: NULL
    int min = -32768;
    int max = 32767;
    std::string description;
};

// ---- Settings rows -------------------------------------------------------------------------------

std::vector<std::string> SettingsTexts()
{
    return {
        "TRUE", "Speed Feedback", "TRUE",       // channel 1: on, item, shown
        "FALSE", "Speed Reference", "TRUE",     // channel 2
        "FALSE", "Iq Reference", "TRUE",        // channel 3
        "FALSE", "Iq Feedback", "TRUE",         // channel 4
        "1ms/point",                            // 12 sample period
        "1",                                    // 13 index step
        "自动",                                 // 14 trigger mode
        "通道1",                                // 15 trigger source
        "0",                                    // 16 trigger value
        "上升沿",                               // 17 trigger edge
        "5",                                    // 18 retry limit
        "0", "1", "0", "1", "0", "1", "0", "1", // 19..26 smoothing filter: off, window 1
        "",                                     // 27 working folder
        "0",                                    // 28 link type: serial
        "0",                                    // 29 COM1
        "0",                                    // 30 station 1
        "5",                                    // 31 115200 baud
        "0",                                    // 32 protocol
        "0",                                    // 33 unicast
        "127", "0", "0", "1",                   // 34..37 drive address
        "5020",                                 // 38 TCP port (the drive simulator's)
        "127", "0", "0", "1",                   // 39..42 multicast from
        "127", "0", "0", "1",                   // 43..46 multicast to
        "0",                                    // 47 log check errors
        "FALSE",                                // 48 parameter limit check
        "0",                                    // 49 drive model RV-K
        "FALSE",                                // 50 save on power-off
        "0",                                    // 51 scope mode: single
    };
}

// ---- Parameter tables --------------------------------------------------------------------------

const char* const kMotorCodes[] = {
    "002", "010", "011", "012", "020", "021", "022", "030", "031", "032", "033", "040", "041", "042",
    "043", "044", "050", "051", "052", "053", "054", "060", "061", "062", "063", "065", "080", "081",
    "100", "101", "102", "103", "104", "105", "106", "107", "108", "110", "111", "116", "120", "121",
    "130", "140", "150", "151", "152", "153", "206", "217", "218", "219", "220", "221", "222", "223",
    "224", "225", "226", "230", "240", "241", "242", "243", "249", "250", "309", "351", "352",
};

const char kGuardNote[] = "写保护寄存器：写入参数前后由写入流程自动写入解锁码和锁定码";

std::string Hex(const char* format, int value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Registers of the single-axis drives whose meaning the program fixes.
std::map<int, Param> SingleAxisKnown()
{
    return {
        {0x01, {"额定转速", 3000, "rpm", 1, 6000, "电机额定转速；示波器按它换算速度"}},
        {0x05, {"额定电流", 250, "0.01A", 1, 10000, "电机额定电流；示波器按它换算电流"}},
        {0x09, {"转动惯量比", 100, nullptr, 100, 1000, "速度环惯量"}},
        {0x12, {"速度环比例增益", 600, nullptr, 1, 1000, "速度环 Kp"}},
        {0x13, {"速度环积分增益", 300, nullptr, 0, 1000, "速度环 Ki"}},
        {0x15, {"电流环比例增益", 200, nullptr, 1, 1000, "电流环 Kp"}},
        {0x16, {"电流环积分增益", 100, nullptr, 0, 1000, "电流环 Ki"}},
        {0x17, {"位置环比例增益", 2500, nullptr, 1, 8000, "位置环 Kp"}},
        {0x33, {"速度指令", 0, "rpm", -6000, 6000, "调试速度"}},
        {0x38, {"伺服使能", 0, nullptr, 0, 1, "1 使能，0 关闭"}},
        {0x3F, {"写保护", 0, nullptr, -32768, 32767, kGuardNote}},
        {0x99, {"断电保存标志", 0, nullptr, 0, 1, "断电保存开启时由写入流程在写入前写 0、写入后写 1"}},
    };
}

// Registers of one axis of the two-axis drive (base 0x2000 axis 1, 0x3000 axis 2).
std::map<int, Param> AxisKnown(int base, const std::string& axis)
{
    return {
        {base + 0x000, {axis + "额定转速", 3000, "rpm", 1, 6000, "电机额定转速；示波器按它换算速度"}},
        {base + 0x002, {axis + "额定电流", 250, "0.01A", 1, 10000, "电机额定电流；示波器按它换算电流"}},
        {base + 0x100, {axis + "伺服使能", 0, nullptr, 0, 1, "1 使能，0 关闭"}},
        {base + 0x119, {axis + "写保护", 0, nullptr, -32768, 32767, kGuardNote}},
        {base + 0x200, {axis + "位置环比例增益", 10, nullptr, 1, 8000, "位置环 Kp"}},
        {base + 0x300, {axis + "速度环比例增益", 100, nullptr, 1, 10000, "速度环 Kp"}},
        {base + 0x301, {axis + "速度环积分增益", 20, nullptr, 0, 5000, "速度环 Ki"}},
        {base + 0x310, {axis + "转动惯量比", 100, nullptr, 100, 5000, "速度环惯量"}},
        {base + 0x318, {axis + "速度指令", 0, "rpm", -6000, 6000, "调试速度"}},
        {base + 0x400, {axis + "电流环比例增益", 100, nullptr, 1, 5000, "电流环 Kp"}},
        {base + 0x401, {axis + "电流环积分增益", 6, nullptr, 0, 5000, "电流环 Ki"}},
    };
}

std::map<int, Param> PKnown()
{
    return {
        {0x450A, {"断电保存标志", 0, nullptr, 0, 1, "断电保存开启时由写入流程在写入前写 1、写入后写 0"}},
        {0x4600, {"P参数写保护", 0, nullptr, -32768, 32767, kGuardNote}},
    };
}

// The registers of a table's rows, block by block: block b holds sizes[b] registers from
// base + b * 0x100.
std::vector<int> BlockRegisters(int base, const std::vector<int>& sizes)
{
    std::vector<int> regs;
    for (size_t b = 0; b < sizes.size(); ++b)
        for (int o = 0; o < sizes[b]; ++o)
            regs.push_back(base + static_cast<int>(b) * 0x100 + o);
    return regs;
}

struct Table {
    std::string name;
    std::vector<int> registers;
    std::map<int, Param> known;
    std::string prefix;  // printf format of a plain name from the register's offset
    int nameBase = 0;
};

Param RowParam(const Table& t, int reg)
{
    const auto found = t.known.find(reg);
    if (found != t.known.end())
        return found->second;
    Param p;
    p.name = Hex(t.prefix.c_str(), reg - t.nameBase);
    return p;
}

// ---- Writing -----------------------------------------------------------------------------------

class Writer {
public:
    explicit Writer(sqlite3* db) : m_db(db) {}
    bool Exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            m_error = message ? message : sqlite3_errmsg(m_db);
            sqlite3_free(message);
            return false;
        }
        return true;
    }
    sqlite3_stmt* Prepare(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            m_error = sqlite3_errmsg(m_db);
        return stmt;
    }
    bool Step(sqlite3_stmt* stmt)
    {
        const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
        if (!ok)
            m_error = sqlite3_errmsg(m_db);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return ok;
    }
    const std::string& Error() const { return m_error; }

private:
    sqlite3* m_db;
    std::string m_error;
};

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

void BindText(sqlite3_stmt* stmt, int index, const std::string& text)
{
    sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool WriteSettings(Writer& w)
{
    if (!w.Exec("CREATE TABLE \"SoftWareSettings\" (\"RowNo\" INTEGER PRIMARY KEY, "
                "\"RV示波器设置\" TEXT, \"RV示波器设置2\" TEXT)"))
        return false;
    sqlite3_stmt* stmt = w.Prepare("INSERT INTO \"SoftWareSettings\" VALUES (?1, ?2, ?3)");
    if (!stmt)
        return false;
    const std::vector<std::string> texts = SettingsTexts();
    bool ok = texts.size() == 52;
    for (size_t row = 0; ok && row < texts.size(); ++row) {
        sqlite3_bind_int(stmt, 1, static_cast<int>(row));
        BindText(stmt, 2, texts[row]);
        BindText(stmt, 3, row == 0 ? "FALSE" : "");
        ok = w.Step(stmt);
    }
    sqlite3_finalize(stmt);
    return ok;
}

bool WriteParamTable(Writer& w, const Table& t)
{
    if (!w.Exec("CREATE TABLE " + Quote(t.name) +
                " (\"RowNo\" INTEGER PRIMARY KEY, \"参数\" TEXT NOT NULL, \"参数值\" INTEGER NOT NULL, "
                "\"单位\" TEXT, \"最小值\" INTEGER NOT NULL, \"最大值\" INTEGER NOT NULL, "
                "\"属性\" TEXT NOT NULL, \"关联模式\" TEXT NOT NULL, \"说明\" TEXT NOT NULL, "
                "\"勾选状态\" INTEGER NOT NULL DEFAULT 0)"))
        return false;
    sqlite3_stmt* stmt = w.Prepare("INSERT INTO " + Quote(t.name) + " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0)");
    if (!stmt)
        return false;
    bool ok = true;
    for (size_t row = 0; ok && row < t.registers.size(); ++row) {
        const Param p = RowParam(t, t.registers[row]);
        sqlite3_bind_int(stmt, 1, static_cast<int>(row));
        BindText(stmt, 2, p.name);
        sqlite3_bind_int(stmt, 3, p.value);
        if (p.unit)
            BindText(stmt, 4, p.unit);
        else
            sqlite3_bind_null(stmt, 4);
        sqlite3_bind_int(stmt, 5, p.min);
        sqlite3_bind_int(stmt, 6, p.max);
        BindText(stmt, 7, "读写");
        BindText(stmt, 8, "全部");
        BindText(stmt, 9, p.description);
        ok = w.Step(stmt);
    }
    sqlite3_finalize(stmt);
    return ok;
}

// A motor's default for a register: the rated values and the loop gains depend on the motor (each
// within the register's limits), every other register has the list's value.
int MotorDefault(const Table& common, int reg, int code)
{
    switch (reg) {
    case 0x01: return 1000 + (code * 37 % 40) * 100;  // rated speed, rpm
    case 0x05: return 100 + code * 53 % 900;           // rated current, 0.01 A
    case 0x09: return 100 + code % 900;                // inertia ratio
    case 0x12: return 100 + code * 7 % 900;            // velocity Kp
    case 0x13: return code * 11 % 1000;                // velocity Ki
    case 0x17: return 500 + code * 13 % 7000;          // position Kp
    default: return RowParam(common, reg).value;
    }
}

// One row per register 0..255 keyed by the register, one integer column per motor code.
bool WriteDefaults(Writer& w, const Table& common)
{
    std::string create = "CREATE TABLE \"DefaultParameters\" (\"Register\" INTEGER PRIMARY KEY";
    std::string insert = "INSERT INTO \"DefaultParameters\" VALUES (?1";
    int index = 1;
    for (const char* code : kMotorCodes) {
        create += ", " + Quote(code) + " INTEGER NOT NULL";
        insert += ", ?" + std::to_string(++index);
    }
    if (!w.Exec(create + ")"))
        return false;
    sqlite3_stmt* stmt = w.Prepare(insert + ")");
    if (!stmt)
        return false;
    bool ok = true;
    for (int reg = 0; ok && reg <= 0xFF; ++reg) {
        sqlite3_bind_int(stmt, 1, reg);
        for (int i = 2; i <= index; ++i)
            sqlite3_bind_int(stmt, i, MotorDefault(common, reg, std::atoi(kMotorCodes[i - 2])));
        ok = w.Step(stmt);
    }
    sqlite3_finalize(stmt);
    return ok;
}

bool WriteAll(sqlite3* db, std::string* error)
{
    Writer w(db);
    std::vector<int> common(560);
    for (int r = 0; r < 560; ++r)
        common[r] = r;
    const std::vector<int> fSizes = {9, 29, 16, 42, 47, 14, 256};
    const std::vector<int> pSizes = {4, 8, 8, 4, 12, 14, 13};
    const Table tables[] = {
        {"CommonParameters", common, SingleAxisKnown(), "Fn_%x", 0},
        {"2CommonParametersF1", BlockRegisters(0x2000, fSizes), AxisKnown(0x2000, "1#轴"), "F0.%03X", 0x2000},
        {"2CommonParametersF2", BlockRegisters(0x3000, fSizes), AxisKnown(0x3000, "2#轴"), "F1.%03X", 0x3000},
        {"2CommonParametersPn", BlockRegisters(0x4000, pSizes), PKnown(), "P0.%03X", 0x4000},
    };
    bool ok = w.Exec("PRAGMA journal_mode=DELETE") && w.Exec("BEGIN") && WriteSettings(w);
    for (const Table& t : tables)
        ok = ok && WriteParamTable(w, t);
    ok = ok && WriteDefaults(w, tables[0]) && w.Exec("COMMIT");
    if (!ok)
        *error = w.Error();
    return ok;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    if (Exists(path)) {
        std::printf("%s is there; left as it is\n", path.c_str());
        return 0;
    }
    // Build beside the target and move it into place only when complete, so that an interrupted
    // run never leaves a half-written database behind.
    const std::string temp = path + ".seed-" + std::to_string(getpid());
    unlink(temp.c_str());
    sqlite3* db = nullptr;
    std::string error;
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (!ok)
        error = db ? sqlite3_errmsg(db) : "cannot open";
    ok = ok && WriteAll(db, &error);
    sqlite3_close(db);
    if (ok) {
        // link() never replaces a file that appeared meanwhile.
        if (link(temp.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) {
                std::printf("%s is there; left as it is\n", path.c_str());
            } else if (rename(temp.c_str(), path.c_str()) != 0) {  // a file system without hard links
                error = std::strerror(errno);
                ok = false;
            }
        }
    }
    unlink(temp.c_str());
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

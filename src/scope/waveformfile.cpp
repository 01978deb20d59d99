/*
 * Writes scope waveforms as line-based text and reads them back with strict layout checks.
 * WaveformFromDisplay copies the display lists into a WaveformRecord cut to one point count, and
 * FormatWaveform writes that record under a check line. ParseWaveform and LoadWaveformFile both
 * run Parse over a LineReader, which serves lines from memory or from a file read a chunk at a
 * time. The text runs: four check numbers whose last two must equal MakeWaveformCheck of the first
 * two, the channel count and X range, one header per channel, the point count, each channel's
 * block of time-value lines, then a closing rule.
 */
#include "scope/waveformfile.h"

#include "platform/files/regularfile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

// Every line ends with CR CR LF. The reader drops all CRs before an LF, so both this ending and a
// plain LF read back.
constexpr std::string_view kLineEnd = "\r\r\n";
constexpr std::string_view kClosing = "================================================";

void PutDouble(std::string& out, double v)
{
    // Fixed notation with six decimals needs over 300 characters for a double near its largest
    // value, hence the large buffer.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

void PutInt(std::string& out, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The text's lines one by one; a line ends at LF, the CRs before it are dropped. The text is in
// memory, or comes from a file a chunk at a time.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text), m_total(text.size()) {}
    explicit LineReader(platform::RegularFileStream& file)
        : m_file(&file), m_total(file.Size()), m_buffer(new char[kChunk])
    {
    }
    // False at the end of the text or when the line is longer than the bound.
    bool Next(std::string_view& line)
    {
        // When no LF is left in the buffer, a file-backed reader refills and searches again. An
        // in-memory reader takes the rest as its last line.
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos && m_file && Refill())
            end = m_text.find('\n', m_pos);
        if (m_pos >= m_text.size())
            return false;
        const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
        line = m_text.substr(m_pos, stop - m_pos);
        m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
        ++m_number;
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line over the bound is still consumed and counted, so Number() names it in the error.
        return line.size() <= kWaveformMaxLine;
    }
    std::size_t Remaining() const
    {
        // The file's bytes not yet consumed: the size taken at the start, minus the bytes dropped
        // before the buffer and the bytes taken within it.
        const std::size_t taken = m_dropped + m_pos;
        return m_total > taken ? m_total - taken : 0;
    }
    int Number() const { return m_number; }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    // Keeps the bytes not taken yet and reads more behind them; false when nothing more came.
    bool Refill()
    {
        const std::size_t kept = m_text.size() - m_pos;
        if (kept == kChunk)
            return false;  // a line longer than a chunk: taken as it is, and refused by its length
        // The unconsumed tail moves to the buffer's start, so a line split across two chunks
        // becomes contiguous.
        std::copy(m_text.data() + m_pos, m_text.data() + m_text.size(), m_buffer.get());
        m_dropped += m_pos;
        std::size_t size = kept;
        // Read may return fewer bytes than asked, so the loop goes on until the chunk is full or
        // Read returns 0.
        while (size < kChunk) {
            const std::size_t got = m_file->Read(m_buffer.get() + size, kChunk - size);
            if (got == 0)
                break;
            size += got;
        }
        m_text = std::string_view(m_buffer.get(), size);
        m_pos = 0;
        // True only if new bytes arrived. At the end of the file, Next then takes the leftover
        // tail as the last line.
        return size > kept;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    platform::RegularFileStream* m_file = nullptr;
    std::size_t m_total = 0;
    std::size_t m_dropped = 0;  // bytes of the file before the buffer
    std::unique_ptr<char[]> m_buffer;
    int m_number = 0;
};

// Splits line into at most max tokens separated by spaces; false when it has more.
template <std::size_t N>
bool Tokens(std::string_view line, std::array<std::string_view, N>& tokens, std::size_t& count)
{
    // Both spaces and tabs separate tokens. Filling stops at N, so an extra token is reported
    // instead of stored: with N=3, "1 2.5 3" gives three tokens and true, while "1 2 3 4" gives
    // false.
    count = 0;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            return true;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (count == N)
            return false;
        tokens[count++] = line.substr(i, j - i);
        i = j;
    }
}

bool ToDouble(std::string_view s, double& v)
{
    // Fixed format takes no exponent, so "1e5" stops at 'e' and fails the end check. Infinities
    // and NaN fail isfinite.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

template <class T>
bool ToInt(std::string_view s, T& v)
{
    // The whole token must be consumed and must fit in T. For an unsigned T, "-1" fails, as does
    // 4294967296 for uint32_t.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

QString LayoutError(int line)
{
    return QStringLiteral("波形文件第%1行格式错误，无法导入数据！").arg(line);
}

} // namespace

int WaveformRecord::ChannelCount() const
{
    return static_cast<int>(std::count(present.begin(), present.end(), true));
}

WaveformCheck MakeWaveformCheck(uint32_t a, uint32_t b)
{
    // Done in 64 bits, so 7a+13b and 31c cannot wrap for any 32-bit a and b. With a=b=1000, c =
    // 20000 % 99991 = 20000 and d = 622000 % 65521 = 32311.
    const uint64_t c = (7ull * a + 13ull * b) % 99991ull;
    const uint64_t d = (uint64_t{a} + b + 31ull * c) % 65521ull;
    return {a, b, static_cast<uint32_t>(c), static_cast<uint32_t>(d)};
}

WaveformCheck RandomWaveformCheck()
{
    // Seeded from the clock; both numbers are drawn from 1000..99999.
    std::mt19937 gen(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<uint32_t> pick(1000, 99999);
    const uint32_t a = pick(gen);
    const uint32_t b = pick(gen);
    return MakeWaveformCheck(a, b);
}

WaveformRecord WaveformFromDisplay(const ScopeLists& display, double xMin, double xMax,
                                   const double (&channelMax)[4], const double (&channelMin)[4],
                                   WaveformExtremes extremes)
{
    WaveformRecord r;
    r.xMin = xMin;
    r.xMax = xMax;
    std::size_t count = 0;
    bool first = true;
    for (int ch = 0; ch < 4; ++ch) {
        const std::size_t n = std::min(display.Time[ch].size(), display.Value[ch].size());
        if (n == 0)
            continue;
        r.present[ch] = true;
        r.max[ch] = channelMax[ch];
        r.min[ch] = channelMin[ch];
        // count ends as the shortest length among channels that have points, so each kept channel
        // is cut to it. Channels of 500 and 480 points both keep 480.
        count = first ? n : std::min(count, n);
        first = false;
    }
    for (int ch = 0; ch < 4; ++ch) {
        if (!r.present[ch])
            continue;
        r.lists.Time[ch].assign(display.Time[ch].begin(), display.Time[ch].begin() + count);
        r.lists.Value[ch].assign(display.Value[ch].begin(), display.Value[ch].begin() + count);
        // The given extremes stand unless OfPoints asks for the kept points' range. A present
        // channel has at least one point here, so minmax_element returns elements.
        if (extremes == WaveformExtremes::OfPoints) {
            const auto [lo, hi] = std::minmax_element(r.lists.Value[ch].begin(), r.lists.Value[ch].end());
            r.min[ch] = *lo;
            r.max[ch] = *hi;
        }
    }
    return r;
}

std::string FormatWaveform(const WaveformRecord& record, const WaveformCheck& check)
{
    std::size_t count = 0;
    bool any = false;
    for (int ch = 0; ch < 4; ++ch) {
        if (!record.present[ch])
            continue;
        const std::size_t n = std::min(record.lists.Time[ch].size(), record.lists.Value[ch].size());
        // Recomputed here, so a record whose lists differ in length is written at the shortest
        // length among its present channels.
        count = any ? std::min(count, n) : n;
        any = true;
    }
    // No channel or no points gives an empty string, which Parse refuses at the check line.
    if (!any || count == 0)
        return {};

    std::string out;
    // Only a capacity hint: about 32 bytes per point line per channel, plus the headers.
    out.reserve(96 + static_cast<std::size_t>(record.ChannelCount()) * (count + 1) * 32);
    PutInt(out, check.a);
    out += ' ';
    PutInt(out, check.b);
    out += ' ';
    PutInt(out, check.c);
    out += ' ';
    PutInt(out, check.d);
    out += kLineEnd;
    out += kLineEnd;
    PutInt(out, record.ChannelCount());
    out += ' ';
    PutDouble(out, record.xMax);
    out += ' ';
    PutDouble(out, record.xMin);
    out += kLineEnd;
    for (int ch = 0; ch < 4; ++ch) {
        if (!record.present[ch])
            continue;
        PutInt(out, ch + 1);
        out += ' ';
        PutDouble(out, record.max[ch]);
        out += ' ';
        PutDouble(out, record.min[ch]);
        out += kLineEnd;
    }
    PutInt(out, static_cast<long long>(count));
    out += kLineEnd;
    out += kLineEnd;
    for (int ch = 0; ch < 4; ++ch) {
        if (!record.present[ch])
            continue;
        const auto& t = record.lists.Time[ch];
        const auto& v = record.lists.Value[ch];
        for (std::size_t i = 0; i < count; ++i) {
            PutDouble(out, t[i]);
            out += ' ';
            PutDouble(out, v[i]);
            out += kLineEnd;
        }
        out += kLineEnd;
    }
    // No line end follows the rule; Parse accepts it either way, since it only needs a last line.
    out += kClosing;
    return out;
}

namespace {

bool Parse(LineReader& reader, WaveformRecord& out, QString* message)
{
    auto fail = [message](const QString& why) {
        if (message)
            *message = why;
        return false;
    };
    std::string_view line;
    std::array<std::string_view, 4> tok;
    std::size_t n = 0;

    // Check line.
    if (!reader.Next(line) || !Tokens(line, tok, n) || n != 4)
        return fail(WaveformBadCheckText());
    uint32_t check[4];
    for (std::size_t i = 0; i < 4; ++i)
        if (!ToInt(tok[i], check[i]))
            return fail(WaveformBadCheckText());
    // The first two numbers re-derive the other two, and any mismatch refuses the file before its
    // layout is read.
    const WaveformCheck expected = MakeWaveformCheck(check[0], check[1]);
    if (expected.c != check[2] || expected.d != check[3])
        return fail(WaveformBadCheckText());

    if (!reader.Next(line) || !line.empty())
        return fail(LayoutError(reader.Number()));

    // Channel count and X range.
    int channels = 0;
    // The lists keep what they hold room for: a record read again takes no fresh memory.
    ScopeLists lists = std::move(out.lists);
    // Reset here, so no channel flags or extremes from an earlier record carry past this point.
    out = WaveformRecord{};
    for (int ch = 0; ch < 4; ++ch) {
        lists.Time[ch].clear();
        lists.Value[ch].clear();
    }
    out.lists = std::move(lists);
    if (!reader.Next(line) || !Tokens(line, tok, n) || n != 3 || !ToInt(tok[0], channels) ||
        !ToDouble(tok[1], out.xMax) || !ToDouble(tok[2], out.xMin))
        return fail(LayoutError(reader.Number()));
    if (channels < 1 || channels > 4)
        return fail(QStringLiteral("波形文件的通道数%1不在1到4之间，无法导入数据！").arg(channels));

    std::array<int, 4> order{};
    for (int i = 0; i < channels; ++i) {
        int k = 0;
        double mx = 0.0;
        double mn = 0.0;
        if (!reader.Next(line) || !Tokens(line, tok, n) || n != 3 || !ToInt(tok[0], k) ||
            !ToDouble(tok[1], mx) || !ToDouble(tok[2], mn))
            return fail(LayoutError(reader.Number()));
        // Each channel number may appear only once. order keeps the header order, and the point
        // blocks are read in that same order.
        if (k < 1 || k > 4 || out.present[k - 1])
            return fail(QStringLiteral("波形文件第%1行的通道号%2无效，无法导入数据！").arg(reader.Number()).arg(k));
        out.present[k - 1] = true;
        out.max[k - 1] = mx;
        out.min[k - 1] = mn;
        order[i] = k - 1;
    }

    std::size_t count = 0;
    // count is size_t, so a negative count fails to parse.
    if (!reader.Next(line) || !Tokens(line, tok, n) || n != 1 || !ToInt(tok[0], count))
        return fail(LayoutError(reader.Number()));
    // Each point line takes at least four bytes ("0 0" and its line end).
    if (count == 0 || count > kWaveformMaxPoints ||
        count * static_cast<std::size_t>(channels) > reader.Remaining() / 4)
        return fail(QStringLiteral("波形文件的点数%1与文件内容不符，无法导入数据！").arg(count));

    for (int i = 0; i < channels; ++i) {
        if (!reader.Next(line) || !line.empty())
            return fail(LayoutError(reader.Number()));
        const int ch = order[i];
        auto& times = out.lists.Time[ch];
        auto& values = out.lists.Value[ch];
        // The Remaining check above bounds count by the bytes left, so a large header count cannot
        // reserve more than the input could hold.
        times.reserve(count);
        values.reserve(count);
        for (std::size_t p = 0; p < count; ++p) {
            double t = 0.0;
            double v = 0.0;
            if (!reader.Next(line) || !Tokens(line, tok, n) || n != 2 || !ToDouble(tok[0], t) ||
                !ToDouble(tok[1], v))
                return fail(LayoutError(reader.Number()));
            times.push_back(t);
            values.push_back(v);
        }
    }
    // After the last block there must be one empty line, then exactly the closing rule.
    if (!reader.Next(line) || !line.empty() || !reader.Next(line) || line != kClosing)
        return fail(LayoutError(reader.Number()));
    // Only empty lines may follow the closing rule.
    while (reader.Next(line))
        if (!line.empty())
            return fail(LayoutError(reader.Number()));
    return true;
}

} // namespace

bool ParseWaveform(std::string_view text, WaveformRecord& out, QString* message)
{
    // The reader views text without copying it, so text must outlive the parse.
    LineReader reader(text);
    return Parse(reader, out, message);
}

bool SaveWaveformFile(const QString& path, const std::string& text, QString* message)
{
    const platform::FileSaveStatus status = platform::SaveRegularFile(path, text);
    if (status != platform::FileSaveStatus::Ok && message)
        *message = platform::FileSaveFailedText(status, path);
    return status == platform::FileSaveStatus::Ok;
}

bool LoadWaveformFile(const QString& path, WaveformRecord& out, QString* message)
{
    // Four full channels of point lines of up to 64 bytes.
    constexpr std::size_t kMaxBytes = 4 * (kWaveformMaxPoints + 16) * 64;
    platform::RegularFileStream file;
    QString why;
    platform::FileReadStatus status = file.Open(path, kMaxBytes);
    if (status == platform::FileReadStatus::Ok) {
        LineReader reader(file);
        const bool parsed = Parse(reader, out, message);
        // A read error during parsing shows in the stream's status, and it then outranks the parse
        // result and its message.
        status = file.Status();
        if (status == platform::FileReadStatus::Ok)
            return parsed;
    }
    // Open failures and read errors end here. Any status other than NotRegular or TooLarge is
    // reported as a file that cannot be opened.
    switch (status) {
    case platform::FileReadStatus::NotRegular: why = platform::NotARegularFileText(path); break;
    case platform::FileReadStatus::TooLarge: why = QStringLiteral("波形文件过大，无法导入数据！"); break;
    default: why = QStringLiteral("文件无法打开！\n%1").arg(path); break;
    }
    if (message)
        *message = why;
    return false;
}

QString WaveformSavedText() { return QStringLiteral("示波器数据保存完毕！"); }
QString WaveformBadCheckText() { return QStringLiteral("校验值出错！无法导入数据！请检查数据正误！"); }


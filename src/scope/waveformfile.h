#pragma once
// Waveform text files of the scope: the recorded channels with their X range and extremes, written
// and read in the C locale whatever the desktop's locale is. Line ends are CR CR LF; the first
// line is a check line "a b c d" with c and d derived from a and b, by which the import
// recognises files this program wrote.
#include "scope/scoperecord.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A record as a waveform file holds it. present[ch]: the channel has a channel line and a block.
struct WaveformRecord {
    double xMax = 0.0;
    double xMin = 0.0;
    std::array<bool, 4> present{};
    double max[4] = {};
    double min[4] = {};
    ScopeLists lists;

    int ChannelCount() const;
};

// Bounds of what an import reads.
constexpr std::size_t kWaveformMaxPoints = std::size_t{1} << 22;  // per channel
constexpr std::size_t kWaveformMaxLine = 256;                     // bytes of one line

struct WaveformCheck {
    uint32_t a, b, c, d;
};
// The check line's numbers for the random pair a, b.
WaveformCheck MakeWaveformCheck(uint32_t a, uint32_t b);
// A pair drawn from a generator seeded with the current time.
WaveformCheck RandomWaveformCheck();

// Where a file's channel extremes come from: the run's extremes as the record holds them, or the
// points written (a continuous run's extremes are those of the window still being collected).
enum class WaveformExtremes { Recorded, OfPoints };

// The record from what the view shows: every channel whose display lists hold points, all
// channels written with the point count of the shortest of them (a file holds one count).
WaveformRecord WaveformFromDisplay(const ScopeLists& display, double xMin, double xMax,
                                   const double (&channelMax)[4], const double (&channelMin)[4],
                                   WaveformExtremes extremes = WaveformExtremes::Recorded);

// The file's text. A record without points gives an empty string (nothing to write).
std::string FormatWaveform(const WaveformRecord& record, const WaveformCheck& check);

// Parses the file's text into out; false with a message for the user when the text is not a
// waveform file of this program or breaks its layout or bounds (out is then unspecified).
bool ParseWaveform(std::string_view text, WaveformRecord& out, QString* message);

// Writes text to path: to a temporary file in the same folder first, which then replaces path.
// False with a message when the file cannot be written (path then keeps what it had).
bool SaveWaveformFile(const QString& path, const std::string& text, QString* message);
// Reads and parses path; false with a message when it cannot be opened or parsed. Anything but a
// regular file is refused before it is opened.
bool LoadWaveformFile(const QString& path, WaveformRecord& out, QString* message);

// The texts the user sees.
QString WaveformSavedText();     // "示波器数据保存完毕！"
QString WaveformBadCheckText();  // "校验值出错！无法导入数据！请检查数据正误！"

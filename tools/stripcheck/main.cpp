// stripcheck: draws pages whole and in strips of a few rows, top down and
// bottom up, and says where the strips' bytes differ from the whole page's.
//
//   stripcheck [--dpi N] [--page N] [--rows R1,R2,...] [--cmyk] [--uncut] [--outlines]
//              [--windows N] [--save PREFIX] FILE...
//
// Each FILE prints one line: "FILE: same", "FILE: differs ..." naming the
// strip height, the direction, the first differing row, the number of
// differing bytes and the largest difference of one byte, or
// "FILE: skipped (reason)" when the page cannot be drawn. A positive strip
// height draws from the top down, a negative one from the bottom up. The
// defaults are 100 dpi, page 1 and strips of 37 rows top down and 53 rows
// bottom up, in RGB. --uncut also draws the page whole with every curve
// subdivided in full (no piece beyond the image culled) and compares it
// alike ("uncut: ..."). --outlines draws glyphs from their outlines only.
// --windows N also draws the page undivided (pages up to 2,097,152 pixels
// wide) and in windows of N columns side by side, as pages wider than the
// renderer draws at once are, and says how the windows differ from it:
// "(windows of N columns: B bytes, O of them more than 2 columns from a
// window's side, up to D)". Windows may differ a little, so this does not
// make a page differ.
// With --save, a page that differs is written as PREFIX-whole.ppm and
// PREFIX-R.ppm for each strip height R that differs (PREFIX-uncut.ppm), for
// one FILE. Exit status: 1 when some file differs, 2 for bad arguments, 0
// otherwise.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"
#include "PDF/Render/RasterizerBase.h"
#include "PDF/Resource.h"

namespace {

using vqz::PDF::PDFDraw;

struct Options {
    double dpi = 100;
    int32_t page = 1;
    std::vector<int> rows = {37, -53};
    bool cmyk = false;
    bool uncut = false;  // --uncut: compare with the page drawn without curve culling
    std::string save;  // --save: where the images go, or empty
    uint32_t windows = 0;  // --windows: columns of a window, or 0
};

// Writes RGB rows as a binary PPM file (CMYK: the first three inks).
void SavePPM(const std::string& path, const std::vector<uint8_t>& rows, uint64_t stride, uint32_t width,
             uint32_t height, bool cmyk)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%u %u\n255\n", width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::fwrite(rows.data() + y * stride + x * (cmyk ? 4 : 3), 1, 3, file);
    std::fclose(file);
}

void Quiet(const char*, void*) {}

std::vector<uint8_t> Draw(PDFDraw& draw, const vqz::PDF::Page& page, int layout, bool bottom_up, uint64_t& stride)
{
    std::vector<uint8_t> out;
    draw.RenderRows(page, layout, false, false, false, bottom_up,
                    [&](const uint8_t* rows, uint32_t first, uint32_t count, uint64_t row_stride) {
                        stride = row_stride;
                        out.resize(row_stride * draw.GetHeight());
                        std::memcpy(out.data() + first * row_stride, rows, count * row_stride);
                    });
    return out;
}

// Compares another render (`what`) with the whole page; an empty string
// when alike.
std::string Compare(const std::vector<uint8_t>& whole, const std::vector<uint8_t>& other, uint64_t stride,
                    const std::string& what)
{
    if (whole.size() != other.size())
        return what + ": sizes differ";
    uint64_t count = 0;
    int largest = 0;
    int64_t first = -1;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] == other[i])
            continue;
        if (first < 0)
            first = static_cast<int64_t>(i / stride);
        ++count;
        largest = std::max(largest, std::abs(whole[i] - other[i]));
    }
    if (count == 0)
        return {};
    char line[200];
    std::snprintf(line, sizeof line, ": row %lld first, %llu bytes, up to %d", static_cast<long long>(first),
                  static_cast<unsigned long long>(count), largest);
    return what + line;
}

// The page drawn in windows of opt.windows columns against the page drawn
// undivided.
std::string CompareWindows(const vqz::PDF::Page& page, int layout, const Options& opt)
{
    PDFDraw undivided(opt.dpi);
    undivided.m_window_width = 0;
    undivided.m_band_budget = UINT64_MAX;
    undivided.m_rasterizer.GetImpl().SetErrorReportProc(&Quiet, nullptr);
    uint64_t stride = 0;
    const std::vector<uint8_t> once = Draw(undivided, page, layout, false, stride);
    PDFDraw windows(opt.dpi);
    windows.m_window_width = opt.windows;
    windows.m_band_budget = UINT64_MAX;
    windows.m_rasterizer.GetImpl().SetErrorReportProc(&Quiet, nullptr);
    uint64_t windows_stride = 0;
    const std::vector<uint8_t> split = Draw(windows, page, layout, false, windows_stride);
    const std::string what = "windows of " + std::to_string(opt.windows) + " columns";
    if (once.size() != split.size())
        return what + ": sizes differ";
    const uint64_t bpp = opt.cmyk ? 4 : 3;
    uint64_t count = 0, off_sides = 0;
    int largest = 0;
    for (size_t i = 0; i < once.size(); ++i) {
        if (once[i] == split[i])
            continue;
        ++count;
        largest = std::max(largest, std::abs(once[i] - split[i]));
        const uint64_t x = (i % stride) / bpp;
        off_sides += std::min(x % opt.windows, opt.windows - x % opt.windows) > 2;
    }
    char line[200];
    std::snprintf(line, sizeof line, ": %llu bytes, %llu of them more than 2 columns from a window's side, up to %d",
                  static_cast<unsigned long long>(count), static_cast<unsigned long long>(off_sides), largest);
    return what + line;
}

std::string Check(const char* file, const Options& opt, bool& differs)
{
    vqz::PDF::PDFDoc doc{vqz::UString(file)};
    if (!doc.GetSDFDoc().GetImpl().InitSecurityHandler(false))
        return "skipped (needs a password)";
    if (opt.page > doc.GetPageCount())
        return "skipped (no such page)";
    doc.RefreshFieldAppearances();
    const vqz::PDF::Page page = doc.GetPageIterator(opt.page).Current();
    const int layout = opt.cmyk ? PDFDraw::e_cmyk : PDFDraw::e_rgb;
    PDFDraw whole(opt.dpi);
    whole.m_band_budget = UINT64_MAX;
    whole.m_rasterizer.GetImpl().SetErrorReportProc(&Quiet, nullptr);
    uint64_t stride = 0;
    const std::vector<uint8_t> once = Draw(whole, page, layout, false, stride);
    if (once.empty())
        return "skipped (not drawn)";
    const uint64_t drawn_row = (uint64_t{whole.GetWidth()} * (opt.cmyk ? 5 : 4) + 3) / 4 * 4 * 2;
    PDFDraw strips(opt.dpi);
    strips.m_rasterizer.GetImpl().SetErrorReportProc(&Quiet, nullptr);
    std::string result;
    for (int rows : opt.rows) {
        strips.m_band_budget = drawn_row * static_cast<uint64_t>(std::abs(rows));
        uint64_t split_stride = 0;
        const std::vector<uint8_t> split = Draw(strips, page, layout, rows < 0, split_stride);
        const std::string diff = Compare(once, split, stride,
                                         "strips of " + std::to_string(std::abs(rows)) + " rows " +
                                             (rows < 0 ? "bottom up" : "top down"));
        if (!opt.save.empty() && !diff.empty()) {
            SavePPM(opt.save + "-whole.ppm", once, stride, whole.GetWidth(), whole.GetHeight(), opt.cmyk);
            SavePPM(opt.save + "-" + std::to_string(rows) + ".ppm", split, stride, whole.GetWidth(),
                    whole.GetHeight(), opt.cmyk);
        }
        if (!diff.empty())
            result += (result.empty() ? "" : "; ") + diff;
    }
    if (opt.uncut) {
        // Culling is off for this draw only, however it ends.
        struct Uncut {
            Uncut() { vqz::PDF::CurveFlattenerBase::SetCullingEnabled(false); }
            ~Uncut() { vqz::PDF::CurveFlattenerBase::SetCullingEnabled(true); }
        };
        std::vector<uint8_t> uncut;
        {
            const Uncut off;
            PDFDraw full(opt.dpi);
            full.m_band_budget = UINT64_MAX;
            full.m_rasterizer.GetImpl().SetErrorReportProc(&Quiet, nullptr);
            uint64_t full_stride = 0;
            uncut = Draw(full, page, layout, false, full_stride);
        }
        const std::string diff = Compare(once, uncut, stride, "uncut");
        if (!opt.save.empty() && !diff.empty()) {
            SavePPM(opt.save + "-whole.ppm", once, stride, whole.GetWidth(), whole.GetHeight(), opt.cmyk);
            SavePPM(opt.save + "-uncut.ppm", uncut, stride, whole.GetWidth(), whole.GetHeight(), opt.cmyk);
        }
        if (!diff.empty())
            result += (result.empty() ? "" : "; ") + diff;
    }
    differs = !result.empty();
    std::string line = differs ? "differs: " + result : "same";
    if (opt.windows > 0)
        line += " (" + CompareWindows(page, layout, opt) + ")";
    return line;
}

bool ParseRows(const char* text, std::vector<int>& rows)
{
    rows.clear();
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p || value == 0 || value > 100000 || value < -100000)
            return false;
        rows.push_back(static_cast<int>(value));
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',')
            return false;
    }
    return !rows.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        const std::string name = argv[i];
        if (name == "--outlines") {
            vqz::PDF::GlyphCoverageCache::SetEnabled(false);
        } else if (name == "--cmyk") {
            opt.cmyk = true;
        } else if (name == "--uncut") {
            opt.uncut = true;
        } else if (i + 1 < argc && name == "--dpi") {
            opt.dpi = std::atof(argv[++i]);
        } else if (i + 1 < argc && name == "--save") {
            opt.save = argv[++i];
        } else if (i + 1 < argc && name == "--windows") {
            opt.windows = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (i + 1 < argc && name == "--page") {
            opt.page = std::atoi(argv[++i]);
        } else if (i + 1 < argc && name == "--rows") {
            if (!ParseRows(argv[++i], opt.rows))
                return std::fprintf(stderr, "stripcheck: bad --rows %s\n", argv[i]), 2;
        } else {
            break;
        }
    }
    if (i >= argc || !(opt.dpi > 0) || opt.page < 1) {
        std::fprintf(stderr, "usage: stripcheck [--dpi N] [--page N] [--rows R1,R2,...] [--cmyk] [--uncut] "
                             "[--outlines] [--windows N] [--save PREFIX] FILE...\n");
        return 2;
    }
    vqz::Folian::Initialize();
    vqz::PDF::Resource::SetColorManagement(0);  // Little CMS, as the converter
    int status = 0;
    for (; i < argc; ++i) {
        bool differs = false;
        std::string line;
        try {
            line = Check(argv[i], opt, differs);
        } catch (const std::exception& e) {
            line = std::string("skipped (") + e.what() + ")";
        }
        std::printf("%s: %s\n", argv[i], line.c_str());
        std::fflush(stdout);
        if (differs)
            status = 1;
    }
    vqz::Folian::Terminate();
    return status;
}

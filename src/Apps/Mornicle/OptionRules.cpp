/*
 * Turns option text and numbers into the values the conversion works with. Names are matched
 * exactly, and an unknown one gives an empty optional, leaving the fallback to the caller.
 * InterpretFormat, ClampQuality and RaiseDpi also store their result back into the options, so
 * running them again gives the same answer. ClipOption is the one rule here that reports a problem
 * itself.
 */
#include "Apps/Mornicle/OptionRules.h"

#include <algorithm>

#include "Apps/Mornicle/PageList.h"

namespace imprillo {

std::optional<OutputFormat> InterpretFormat(ConverterOptions& options)
{
    // f refers to m_format itself, so it changes as soon as a branch assigns the new name. Each
    // branch therefore returns right after its assignment, without testing f again.
    const std::string& f = options.m_format;
    auto any = [&f](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (f == n)
                return true;
        return false;
    };
    if (any({"JPEG", "jpeg", "JPG", "jpg"})) {
        options.m_format = "jpg";
        return OutputFormat::JPEG;
    }
    if (any({"TIF", "tif", "TIFF", "tiff"})) {
        options.m_format = "tif";
        return OutputFormat::TIFF;
    }
    if (any({"BMP", "bmp"})) {
        options.m_format = "bmp";
        return OutputFormat::BMP;
    }
    if (any({"RAW", "raw"})) {
        options.m_format = "raw";
        return OutputFormat::RAW;
    }
    if (any({"PNG", "png"})) {
        options.m_format = "png";
        return OutputFormat::PNG;
    }
    if (any({"PNG8", "png8"})) {
        // A grey palette image is a plain grey PNG.
        options.m_format = options.m_gray ? "png" : "png8";
        return options.m_gray ? OutputFormat::PNG : OutputFormat::PNG8;
    }
    if (any({"TIF8", "tif8", "TIFF8", "tiff8"})) {
        options.m_format = "tif8";
        return OutputFormat::TIFF8;
    }
    return std::nullopt;
}

const char* FormatExtension(OutputFormat format)
{
    switch (format) {
    case OutputFormat::PNG:
    case OutputFormat::PNG8:
        return "png";
    case OutputFormat::JPEG:
        return "jpg";
    case OutputFormat::TIFF:
    case OutputFormat::TIFF8:
        return "tif";
    case OutputFormat::BMP:
        return "bmp";
    case OutputFormat::RAW:
        return "raw";
    }
    // No enumerator gets here; this covers a value outside the enumeration, so that a path still
    // receives a valid extension.
    return "png";
}

bool MultiPageTiffAsked(const ConverterOptions& options, OutputFormat format)
{
    return options.m_multipage && (format == OutputFormat::TIFF || format == OutputFormat::TIFF8);
}

const char* FormatExportName(OutputFormat format)
{
    switch (format) {
    case OutputFormat::PNG:
        return "png";
    case OutputFormat::PNG8:
        return "png8";
    case OutputFormat::JPEG:
        return "jpg";
    case OutputFormat::TIFF:
        return "tif";
    case OutputFormat::TIFF8:
        return "tif8";
    case OutputFormat::BMP:
        return "bmp";
    case OutputFormat::RAW:
        return "raw";
    }
    return "png";
}

int32_t ClampQuality(ConverterOptions& options)
{
    options.m_quality = std::clamp(options.m_quality, 10, 100);
    return options.m_quality;
}

std::optional<int32_t> OverprintMode(const std::string& value)
{
    if (value == "off")
        return 0;
    if (value == "on")
        return 1;
    if (value == "pdfx")
        return 2;
    return std::nullopt;
}

std::optional<int32_t> RotationOption(const std::string& r)
{
    if (r == "0")
        return 0;
    if (r == "90")
        return 1;
    if (r == "180")
        return 2;
    if (r == "270")
        return 3;
    return std::nullopt;
}

std::optional<int32_t> BoxOption(const std::string& value)
{
    // The position in the array is the number returned, so "crop" gives 1. Reordering the names
    // would change the codes, and the loop bound has to follow their count.
    static const char* const kNames[] = {"media", "crop", "bleed", "trim", "art"};
    for (int32_t i = 0; i < 5; ++i)
        if (value == kNames[i])
            return i;
    return std::nullopt;
}

std::optional<vqz::PDF::Rect> ClipOption(const ConverterOptions& options)
{
    // No clip set is not an error, so it gives nothing without a message.
    if (options.m_clip.empty())
        return std::nullopt;
    vqz::PDF::Rect rect;
    if (ParseRect(options.m_clip, rect))
        return rect;
    options.Error("An illegal value was specified for 'clip' option: " + options.m_clip + "\n");
    return std::nullopt;
}

double RaiseDpi(ConverterOptions& options)
{
    // A comparison with NaN is false, so NaN passes through unchanged; CheckOptions refuses it
    // beforehand.
    if (options.m_dpi < 1)
        options.m_dpi = 1;
    return options.m_dpi;
}

uint64_t MemoryBudgetBytes(const ConverterOptions& options)
{
    constexpr int kMiBShift = 20;
    // A negative limit is taken as 0, as the cast would otherwise turn it into a huge unsigned
    // number.
    const uint64_t mib = options.m_max_memory > 0 ? static_cast<uint64_t>(options.m_max_memory) : 0;
    // Tested before the shift, which would silently drop the high bits. The default of 1024 MiB
    // gives 1073741824 bytes, while 2^44 MiB would need 2^64 bytes and gives the largest count
    // instead.
    if (mib > (UINT64_MAX >> kMiBShift))
        return UINT64_MAX;
    return mib << kMiBShift;
}

} // namespace imprillo

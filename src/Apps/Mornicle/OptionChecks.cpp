/*
 * Checks the parsed option values once for the whole run and sorts them into errors that end it
 * and warnings that let it go on. CheckOptions tests the refusals first and returns at the first
 * one, then hands the recognised format to two helpers that only warn. The helpers change no
 * option: the values they name as used are put in place by the rules applied to each document.
 * CheckVerbosity is the exception, as it corrects its value itself, and it has to run before the
 * rest because the warnings depend on that value.
 */
#include "Apps/Mornicle/OptionChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "Apps/Mornicle/OptionRules.h"
#include "Apps/Mornicle/PageList.h"

namespace imprillo {

namespace po = boost::program_options;

namespace {

// Reports the error and yields the code to return, so that a refusal is a single return statement
// in CheckOptions.
int Refuse(ConverterOptions& options, const std::string& text)
{
    options.Error(text);
    return e_result_usage;
}

// A prefix names files in the output folder: it may not lead out of it.
bool IsPlainFileName(const std::string& name)
{
    return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

// True only for an option typed by the user. A value filled in by default is present in the map
// too, so presence alone is not enough.
bool Given(const po::variables_map& values, const char* name)
{
    const auto it = values.find(name);
    return it != values.end() && !it->second.empty() && !it->second.defaulted();
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A value the conversion replaces: named with what is used instead.
void Replaced(const ConverterOptions& options, const std::string& what, const std::string& value,
              const std::string& used)
{
    options.Warning(MessageSubject{},
                    "An illegal value was specified for " + what + ": " + value + " (" + used + ")");
}

void CheckReplacedValues(const ConverterOptions& options, const po::variables_map& values, OutputFormat format)
{
    // When VeryVerbose holds, an illegal overprint value never gets this far: CheckOptions has
    // already returned.
    if (!OverprintMode(options.m_op))
        Replaced(options, "overprint preview mode", options.m_op, "pdfx is used");
    if (!RotationOption(options.m_rotate))
        Replaced(options, "'rotation' option", options.m_rotate, "0 is used");
    if (!BoxOption(options.m_box))
        Replaced(options, "'box' option", options.m_box, "crop is used");
    // The message shows the same clamp that ClampQuality applies: 5 is reported as 10 and 150 as
    // 100. Other formats have no use for the quality, so it is not mentioned for them.
    if (format == OutputFormat::JPEG && (options.m_quality < 10 || options.m_quality > 100))
        Replaced(options, "'quality' option", std::to_string(options.m_quality),
                 std::to_string(std::clamp(options.m_quality, 10, 100)) + " is used");
    if (Given(values, "digits") && (options.m_digits < 1 || options.m_digits > 9))
        Replaced(options, "'digits' option", std::to_string(options.m_digits),
                 "1 to 9 are allowed; page numbers are not padded");
    // 0 is the option's default and stands for the default gamma, so it passes silently even when
    // typed. Both bounds are excluded, so 4 is reported. The range test is written negated so that
    // NaN, for which every comparison is false, is reported as well.
    if (Given(values, "gamma") && options.m_gamma != 0 && !(options.m_gamma > 0 && options.m_gamma < 4))
        Replaced(options, "'gamma' option", Number(options.m_gamma),
                 "above 0 and below 4 are allowed; the default gamma is used");
    // NaN and infinities were refused before this point, so only finite values such as 0.5 or -3
    // are named here.
    if (Given(values, "dpi") && options.m_dpi < 1)
        Replaced(options, "'dpi' option", Number(options.m_dpi), "1 is used");
    if (Given(values, "hres") && options.m_hres <= 0)
        Replaced(options, "'hres' option", std::to_string(options.m_hres), "not used: the width follows the page");
    if (Given(values, "vres") && options.m_vres <= 0)
        Replaced(options, "'vres' option", std::to_string(options.m_vres), "not used: the height follows the page");
    for (const std::string& token : LoosePageTokens(options.m_pages))
        options.Warning(MessageSubject{}, "An illegal value was specified for 'pages' option: " + token);
}

// What a format cannot do with the switches given, said once.
void CheckFormatFit(const ConverterOptions& options, OutputFormat format)
{
    const std::string name = FormatExportName(format);
    const bool tiff = format == OutputFormat::TIFF || format == OutputFormat::TIFF8;
    auto note = [&options](const std::string& text) { options.Warning(MessageSubject{}, text); };
    // A grey or 1-bit page wins over CMYK whatever the format, so that is tested first. When both
    // switches are given, --mono is the one named.
    if (options.m_cmyk) {
        if (options.m_gray || options.m_mono)
            note(std::string("--cmyk is ignored: --") + (options.m_mono ? "mono" : "gray") +
                 " asks for grey pages");
        else if (format != OutputFormat::TIFF)
            note("--cmyk applies to TIFF output only (-f tif); the " +
                 (format == OutputFormat::TIFF8 ? std::string("palettised TIFF") : name) +
                 " pages are written in RGB");
    }
    // With --gray, png8 has already become PNG in InterpretFormat, so it is judged as png here.
    const bool one_bit = format == OutputFormat::PNG || format == OutputFormat::PNG8 || tiff;
    if (options.m_mono && !one_bit)
        note("--mono makes 1-bit images in png, png8, tif and tif8 only; the " + name +
             " pages are written in grey");
    // The first reason that applies is the only one given, going from the format itself to the
    // switches. TIFF8 is caught by the first test, so the multi-page test matters for plain TIFF
    // only. CMYK counts only when --gray does not override it.
    if (options.m_transparent_page) {
        std::string why;
        if (format == OutputFormat::JPEG || format == OutputFormat::BMP || format == OutputFormat::PNG8 ||
            format == OutputFormat::TIFF8)
            why = "the " + name + " pages have no alpha channel";
        else if (options.m_mono)
            why = "1-bit pages have no alpha channel";
        else if (options.m_cmyk && format == OutputFormat::TIFF && !options.m_gray)
            why = "CMYK pages have no alpha channel";
        else if (MultiPageTiffAsked(options, format))
            why = "the pages of a multi-page TIFF have no alpha channel";
        if (!why.empty())
            note("--transparent_page is ignored: " + why + "; they are drawn on white");
    }
    if (options.m_multipage && !tiff)
        note("--multipage applies to tif and tif8 only; the " + name + " pages are written one file each");
    // Dithering has an effect with --mono, or with tif8 while it still has a colour palette. So
    // tif8 with --gray gets the note too, unless --mono is also given.
    if (options.m_dither && !options.m_mono && !(format == OutputFormat::TIFF8 && !options.m_gray))
        note(format == OutputFormat::PNG8 ? "--dither applies to tif8 and --mono only; png8 pages are not dithered"
                                          : "--dither applies to tif8 and --mono only; the " + name +
                                                " pages are not dithered");
}

} // namespace

void CheckVerbosity(ConverterOptions& options)
{
    // Values in range return without a message. Otherwise the nearest bound is taken: 7 becomes 2
    // and -1 becomes 0.
    if (options.m_verbosity >= 0 && options.m_verbosity <= 2)
        return;
    const int32_t used = std::clamp(options.m_verbosity, 0, 2);
    // Said at every verbosity: the value that sets it is the one at fault.
    options.Send(e_msg_warning, DescribeProblem(MessageSubject{}, "An illegal value was specified for 'verb' option: " +
                                                                      std::to_string(options.m_verbosity) +
                                                                      " (0 to 2 are allowed; " +
                                                                      std::to_string(used) + " is used)")
                                    .c_str());
    options.m_verbosity = used;
}

int CheckOptions(ConverterOptions& options, const po::variables_map& values)
{
    // The check is made on a copy of the format name: every document
    // normalises the name itself.
    const std::string given = options.m_format;
    // InterpretFormat rewrites m_format, so the given text is put back right after it, before any
    // return. The messages below can then quote what was typed, such as JPEG rather than jpg.
    const std::optional<OutputFormat> format = InterpretFormat(options);
    options.m_format = given;
    if (!format)
        return Refuse(options, "An illegal value was specified for output image format: " + given + "\n");

    if (!options.m_prefix.empty() && !IsPlainFileName(options.m_prefix))
        return Refuse(options, "An illegal value was specified for 'prefix' option: " + options.m_prefix +
                                   " (a prefix is a file name, without folders)\n");

    // An empty clip means none was asked for. The corners must be in order with some area between
    // them: 100,100,100,300 has no width and is refused. The negated test also refuses NaN
    // coordinates.
    vqz::PDF::Rect clip;
    if (!options.m_clip.empty() && (!ParseRect(options.m_clip, clip) || !(clip.x2 > clip.x1 && clip.y2 > clip.y1)))
        return Refuse(options, "An illegal value was specified for 'clip' option: " + options.m_clip +
                                   " (four numbers x1,y1,x2,y2 around an area are needed)\n");

    // Not a number or infinite, no page can be drawn at that resolution.
    if (!std::isfinite(options.m_dpi))
        return Refuse(options, "An illegal value was specified for 'dpi' option: " + Number(options.m_dpi) +
                                   " (a number of 1 or more is needed)\n");

    // Zero and negative limits are refused here, so the conversion to a byte count later works
    // from at least 1 MiB.
    if (options.m_max_memory < 1)
        return Refuse(options, "An illegal value was specified for 'max_memory' option: " +
                                   std::to_string(options.m_max_memory) + " (at least 1 MiB)\n");
    if (options.m_max_pixels < 1)
        return Refuse(options, "An illegal value was specified for 'max_pixels' option: " +
                                   std::to_string(options.m_max_pixels) + " (at least 1)\n");

    // An illegal overprint value ends the run at verbosity 2, before any
    // document is converted; below, pdfx is used.
    if (!OverprintMode(options.m_op) && options.VeryVerbose()) {
        options.Error("An illegal value was specified for overprint preview mode: " + options.m_op + "\n");
        return e_result_init;
    }

    // Reached only once nothing was refused, so a run that ends early is not also given warnings,
    // and *format is known to hold a value.
    CheckReplacedValues(options, values, *format);
    CheckFormatFit(options, *format);
    return 0;
}

} // namespace imprillo

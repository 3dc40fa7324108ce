#include "Apps/Mornicle/OptionChecks.h"

#include <optional>
#include <string>

#include "Apps/Mornicle/OptionRules.h"
#include "Apps/Mornicle/PageList.h"

namespace imprillo {

namespace {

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

void ExplainCmyk(const ConverterOptions& options, OutputFormat format)
{
    if (!options.m_cmyk || !options.Verbose())
        return;
    if (options.m_gray || options.m_mono) {
        options.Info(std::string("Note: --cmyk is ignored: --") + (options.m_mono ? "mono" : "gray") +
                     " asks for grey pages.\n");
    } else if (format != OutputFormat::TIFF) {
        options.Info(std::string("Note: --cmyk applies to TIFF output only (-f tif); the ") +
                     (format == OutputFormat::TIFF8 ? "palettised TIFF" : FormatExtension(format)) +
                     " pages are written in RGB.\n");
    }
}

} // namespace

int CheckOptions(ConverterOptions& options)
{
    // The check is made on a copy of the format name: every document
    // normalises the name itself.
    const std::string given = options.m_format;
    const std::optional<OutputFormat> format = InterpretFormat(options);
    options.m_format = given;
    if (!format)
        return Refuse(options, "An illegal value was specified for output image format: " + given + "\n");

    if (!options.m_prefix.empty() && !IsPlainFileName(options.m_prefix))
        return Refuse(options, "An illegal value was specified for 'prefix' option: " + options.m_prefix +
                                   " (a prefix is a file name, without folders)\n");

    vqz::PDF::Rect clip;
    if (!options.m_clip.empty() && (!ParseRect(options.m_clip, clip) || !(clip.x2 > clip.x1 && clip.y2 > clip.y1)))
        return Refuse(options, "An illegal value was specified for 'clip' option: " + options.m_clip +
                                   " (four numbers x1,y1,x2,y2 around an area are needed)\n");

    if (options.m_max_memory < 1)
        return Refuse(options, "An illegal value was specified for 'max_memory' option: " +
                                   std::to_string(options.m_max_memory) + " (at least 1 MiB)\n");
    if (options.m_max_pixels < 1)
        return Refuse(options, "An illegal value was specified for 'max_pixels' option: " +
                                   std::to_string(options.m_max_pixels) + " (at least 1)\n");

    ExplainCmyk(options, *format);
    return 0;
}

} // namespace imprillo

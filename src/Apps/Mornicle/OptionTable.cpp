/*
 * Defines the command line of the program, reads it, and produces the help, version and option
 * echo texts. The constructor ties many options directly to fields of ConverterOptions; Parse
 * first collects everything in m_values and only then writes those fields. Options without a tied
 * field, among them the plain switches, stay in m_values, where the caller has to look them up.
 * One table serves both parsing and help, so the two cannot drift apart. EchoGiven needs a
 * finished Parse, since it reads m_values.
 */
#include "Apps/Mornicle/OptionTable.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifndef IMPRILLO_VERSION
// Used only when the build does not define a version, so that VersionText always has one to print.
#define IMPRILLO_VERSION "0.0.0"
#endif

namespace imprillo {

namespace po = boost::program_options;

namespace {

constexpr unsigned kLineLength = 80;
// The library breaks the help at 80 columns and keeps at least 40 of them for descriptions,
// however long the option names are.
constexpr unsigned kMinDescriptionWidth = 40;

// The files named are those of the source folder (its examples/ folder).
const char* const kExamples =
    "\nExamples (in the source folder):\n"
    "  imprillo -o out/ex1 examples/sample.pdf\n"
    "  imprillo -o out/ex2 --hres 100 --vres 100 --rotate 90 examples/sample.pdf\n"
    "  imprillo -o out/ex3 -f tif --multipage --gray --rotate 270 --verb 2 examples/sample.pdf\n"
    "  imprillo -o out/ex4 --dpi 3000 -f jpg -c 100,100,300,300 examples/sample.pdf\n"
    "  imprillo -o out/ex5 --dpi 200 -f tif --multipage --pass secret --verb 2 examples\n"
    "  imprillo -o out/ex6 --hres 100 --format jpg --subfolders --verb 2 examples\n"
    "\n";

} // namespace

// The option definitions keep pointers to fields of o, and Parse writes through them. The object
// passed here must therefore still exist, at the same address, whenever Parse is called.
OptionTable::OptionTable(ConverterOptions& o)
    : m_main("", kLineLength, kMinDescriptionWidth),
      m_extra("", kLineLength, kMinDescriptionWidth),
      m_parsed("", kLineLength, kMinDescriptionWidth),
      m_printed("OPTIONS", kLineLength, kMinDescriptionWidth)
{
    using std::string;
    // An entry takes one of three forms. With a pointer, its value ends up in that field. With a
    // type but no pointer, such as "output" or "pass", it is found only in m_values. With neither,
    // it is a switch that takes no value and is recognised by its presence in m_values. A tied
    // option without default_value, such as "digits" or "max_memory", leaves its field untouched
    // when it is not given, so the initial value in ConverterOptions is its real default. One with
    // default_value overwrites the field on every Parse.
    m_main.add_options()
        ("file...", po::value<std::vector<string>>(),
         "A list of folders and/or file names to process.\n")
        ("output,o", po::value<string>(),
         "The output folder used to store rasterized files. By default, the currently selected working folder will "
         "be used to store converted image files.\n")
        ("prefix", po::value<string>(),
         "The prefix for the output image file. The output filename will be constructed by appending the prefix "
         "string, the page number, and the appropriate image extension (e.g. myprefix1.png, myprefix2.png, etc). "
         "The prefix option should be used only for conversion of individual documents. By default, each input "
         "filename will be used as a prefix.\n")
        ("digits", po::value<int32_t>(&o.m_digits),
         "The number of digits used in the page counter portion of the output filename. By default, new digits are "
         "added as needed; however this parameter could be used to format the page counter field to a uniform "
         "width (e.g. myfile0001.jpg, myfile0002.jpg, etc).\n")
        ("subfolders",
         "Process all sub-directory for every directory specified in the argument list. By default, "
         "sub-directories are not processed.\n")
        ("format,f", po::value<string>(&o.m_format)->default_value("png"),
         "Output image format. The following is a list of supported export formats:\n \t png\n \t png8 "
         "(palettized png)\n \t jpg (or jpeg)\n \t tif (or tiff)\n \t tif8 (palettized tiff)\n \t bmp\n \t raw\n"
         "The default output image format is PNG.\n")
        ("dpi,d", po::value<double>(&o.m_dpi)->default_value(92),
         "The output resolution in Dots Per Inch (DPI), 1 or more (a smaller value is raised to 1). The higher the "
         "DPI, the larger the image; a page too large for --max_memory is drawn in strips. The default resolution "
         "is 92 DPI.\n")
        ("nocms", "Disable color management system. By default, Imprillo uses lcms\n")
        ("icc_rgb", po::value<string>(&o.m_icc_rgb), "Specifies RGB ICC profile.\n")
        ("icc_cmyk", po::value<string>(&o.m_icc_cmyk), "Specifies CMYK ICC profile.\n")
        ("hres", po::value<int32_t>(&o.m_hres),
         "The width of the output image, in pixels, of the page as turned by --rotate.\n")
        ("vres", po::value<int32_t>(&o.m_vres),
         "The height of the output image, in pixels, of the page as turned by --rotate. With both, the page is "
         "fitted into that size and centred.\n")
        ("pages,a", po::value<string>(&o.m_pages)->default_value("-"),
         "Specifies the list of pages to convert. By default, all pages are converted.\n")
        ("box,b", po::value<string>(&o.m_box)->default_value("crop"),
         "Specifies the page box/region to rasterize. Possible values are:\n \t media\n \t crop\n \t trim\n \t "
         "bleed\n \t art\nBy default, page crop region will be rasterized.\n")
        ("clip,c", po::value<string>(&o.m_clip),
         "User definable clip box. By default, the clip region is identical to current page 'box'.\n")
        ("rotate,r", po::value<string>(&o.m_rotate)->default_value("0"),
         "Rotates all pages by a given number of degrees clockwise. The allowed values are 0, 90, 180, and "
         "270. The default value is 0.\n")
        ("gray,g",
         "Render and export the image in grayscale mode. Sets pixel format to 8 bits per pixel grayscale. By "
         "default, the image is rendered and exported in RGB color space.\n")
        ("mono",
         "Export the rendered image as 1 bit per pixel (monochrome) image. If the output format is TIFF, the image "
         "will be compressed using G4 CCITT compression algorithm. By default, the image is not dithered. To "
         "enable dithering use '--dither' option.\n")
        ("cmyk,k",
         "Render and export the image in CMYK mode. To export CMYK, the output image format must support CMYK "
         "pixel format. An example of image format that supports CMYK is TIFF (e.g. -f tif -k). By default, the "
         "image is rendered and exported in RGB color space.\n")
        ("config", po::value<string>(&o.m_config),
         "Load xml file to configure font substitution for missing fonts. By default, tries to load the file "
         "\"config.xml\" in the folder of the imprillo program.\n")
        ("dither",
         "Enables dithering when the image is exported in palletized or monochrome mode (export format tif8, or "
         "--mono; png8 is not dithered).\n")
        ("gamma", po::value<double>(&o.m_gamma)->default_value(0),
         "Sets the gamma factor used for anti-aliased rendering. Typical values are in the range from 0.1 to 3. "
         "Gamma correction can be used to improve the quality of anti-aliased image output and can (to some "
         "extent) decrease the appearance common anti-aliasing artifacts (such as pixel width lines between "
         "polygons).\n")
        ("quality,q", po::value<int32_t>(&o.m_quality)->default_value(80),
         "JPEG compression quality, a number in the range from 10 to 100. Lower numbers usually result in better "
         "compression at the expense of image quality. The default setting is 80.\n")
        ("multipage,m",
         "If the output image format supports multi-page or multi-frame capability, store all output images in "
         "one file instead of separate files. Currently, this option is only relevant to TIFF output. By default, "
         "images will be saved in separate files.\n")
        ("printmode",
         "Renders annotations in the print mode. This option can be used to render 'Print Only' annotations and "
         "to hide 'Screen Only' annotations.\n")
        ("transparent_page",
         "Sets the page color to transparent. By default, Imprillo assumes that the page is drawn directly on an "
         "opaque white surface. Some applications may need to draw the page on a different backdrop. In this case "
         "any pixels that are not covered during rendering will be transparent (png, tif and raw output).\n")
        ("op", po::value<string>(&o.m_op)->default_value("pdfx"),
         "Specifies if overprint simulation is used. Overprint is a device dependent feature and the results will "
         "vary depending on the output color space and supported colorants (i.e. CMYK, CMYK+spot, RGB, etc). "
         "Possible values are:\n \t off, overprint is turned off\n \t on, overprint is turned on\n \t pdfx, "
         "overprint is turned on only for PDF/X files\nBy default, pdfx is used.\n")
        ("max_memory", po::value<int64_t>(&o.m_max_memory),
         "The most memory, in MiB, that the pixels of one page may take. A larger page is drawn in horizontal "
         "strips, and PNG, JPEG, TIFF, BMP and raw files are written strip by strip. Formats that need the whole "
         "image at once (png8, tif8, --mono, --multipage with tif8 or --mono) refuse a page whose image and its "
         "reduced copy (palette indices, colour-mapped or 1-bit) do not fit. It does not limit the size of a page "
         "(see --max_pixels). The default is 1024 (1 GiB).\n")
        ("max_pixels", po::value<int64_t>(&o.m_max_pixels),
         "Pages whose image would have more pixels (width times height) are not converted. It limits the size of "
         "a page, not the memory it takes (see --max_memory). The default is 4294967296 (2^32).\n")
        ("noannots", "Disables drawing of annotations.\n")
        ("nosmooth", "Disables image smoothing.\n")
        ("noprompt",
         "Disables any user input. By default, the application will ask for a valid password if the password is "
         "incorrect.\n")
        ("pass,p", po::value<string>(),
         "The password for secured PDF files. Not required if the input document is not secured using the 'open' "
         "password.\n")
        ("extension", po::value<string>()->default_value(".pdf"),
         "The default file extension used to process PDF documents. The default extension is \".pdf\".\n")
        ("verb", po::value<int32_t>(&o.m_verbosity)->default_value(1),
         "How much is printed, 0 to 2: 0 only errors that skip a file or a page, 1 (the default) also progress "
         "and warnings, 2 also every option and page.\n")
        ("version,v", "Print the version information.\n")
        ("help,h", "Print a listing of available options.\n");

    // Adding a group copies its list of options, so a definition made in m_main or m_extra after
    // this point would be neither parsed nor printed.
    m_parsed.add(m_main).add(m_extra);
    m_printed.add(m_main).add(m_extra);
    // The -1 lets any number of arguments without an option name go to "file...", which is why
    // that entry holds a vector. The name must match the entry's exactly.
    m_positional.add("file...", -1);
}

namespace {

// The values a numeric option takes, for the message that refuses one it
// cannot read (too large to hold, or not a number); empty for the others.
std::string NumberRange(const po::options_description& table, const std::string& option)
{
    // The library names the option with its dashes ("--vres").
    const size_t start = option.find_first_not_of('-');
    // The name is looked up without its dashes, so "--vres" is searched as "vres". A name that is
    // empty or only dashes has nothing to look up. The false asks for a whole-name match, so that
    // an abbreviation cannot pick another option's range.
    const po::option_description* found =
        start == std::string::npos ? nullptr : table.find_nothrow(option.substr(start), false);
    // An option missing from the table gives no range, and Parse then lets the library's own error
    // through.
    if (!found)
        return "";
    // The value type is not stored as data; it shows only in the class of the semantic object. The
    // casts test for one type after another, and a new numeric type needs a test of its own here
    // to get a range message.
    const po::value_semantic* semantic = found->semantic().get();
    if (dynamic_cast<const po::typed_value<int32_t>*>(semantic))
        return "a whole number from -2147483648 to 2147483647 is needed";
    // The 64-bit options are --max_memory and --max_pixels, at least 1.
    if (dynamic_cast<const po::typed_value<int64_t>*>(semantic))
        return "a whole number up to 9223372036854775807 is needed";
    if (dynamic_cast<const po::typed_value<double>*>(semantic))
        return "a number from -1.79769e+308 to 1.79769e+308 is needed";
    return "";
}

} // namespace

// Fills m_values and then the tied fields. Reading and storing come first and can throw, so after
// a bad command line no field of ConverterOptions has been changed.
void OptionTable::Parse(int argc, const char* const* argv)
{
    try {
        // Storing also enters the defaults of options that were not given and marks them as
        // defaulted. EchoGiven and the option checks rely on that mark to tell them from typed
        // values.
        po::store(po::command_line_parser(argc, argv).options(m_parsed).positional(m_positional).run(), m_values);
    } catch (const po::invalid_option_value& e) {
        const std::string range = NumberRange(m_parsed, e.get_option_name());
        // Without a range to add, the original exception goes on with its type and text intact.
        if (range.empty())
            throw;
        // The library's message comes first and the range follows it, so "--vres abc" is answered
        // with the whole numbers that are allowed. This type and the library's errors share the
        // base std::logic_error, so one handler can catch both.
        throw std::invalid_argument(std::string(e.what()) + ": " + range);
    }
    // This is the step that writes the values into the tied fields. It has to follow the store,
    // and until it has run the fields still hold what they held before.
    po::notify(m_values);
}

// Prints the usage line, then the option table with the line widths set in the constructor, then
// the examples. It does not depend on Parse, so it also works after a failed one.
std::string OptionTable::HelpText() const
{
    std::ostringstream text;
    text << "Usage: imprillo [<options>] file...\n"
         << "\n"
         << m_printed << kExamples;
    return text.str();
}

namespace {

// A value as given; numbers as printf writes them.
std::string ValueText(const boost::any& any)
{
    // The pointer form of any_cast gives null for a different type instead of throwing, so the
    // types can be tried in turn. The match is exact: an int32_t value is not found as an int64_t,
    // so both need a test.
    if (const auto* text = boost::any_cast<std::string>(&any))
        return *text;
    if (const auto* number = boost::any_cast<int32_t>(&any))
        return std::to_string(*number);
    if (const auto* number = boost::any_cast<int64_t>(&any))
        return std::to_string(*number);
    if (const auto* number = boost::any_cast<double>(&any)) {
        // %g keeps six significant digits, so 92 prints as "92" and 0.12345678 as "0.123457". Even
        // the longest result, such as -1.79769e+308, fits easily in 32 characters.
        char text[32];
        std::snprintf(text, sizeof text, "%g", *number);
        return text;
    }
    // Reached for a type not tried above. An option added with a new value type would be echoed as
    // a question mark until it gets a branch here.
    return "?";
}

} // namespace

// Lists the options the user typed, in the order of the table rather than that of the command
// line. The tied field --verb has to be set before this is called, as it decides whether anything
// is printed.
void OptionTable::EchoGiven(const ConverterOptions& options) const
{
    if (!options.VeryVerbose())
        return;
    for (const auto& option : m_parsed.options()) {
        const std::string& name = option->long_name();
        const auto it = m_values.find(name);
        // The file arguments are a list, which ValueText cannot print, so they are left out.
        // Options that were not given are either absent from the map or marked as defaulted.
        if (name == "file..." || it == m_values.end() || it->second.defaulted())
            continue;
        std::string value;
        // An option that accepts no tokens is a switch. It carries no value to show, so its
        // presence is printed as "true". This test and the one for the password come before
        // ValueText, which would print the stored text as it is.
        if (option->semantic()->max_tokens() == 0)
            value = "true";
        else if (name == "pass")
            value = "********";  // a password is never shown
        else
            value = ValueText(it->second.value());
        options.Info("'" + name + "' parameter: " + value + "\n");
    }
}

// The literal is made a std::string first, so that the pieces after it are joined by string
// addition.
std::string VersionText()
{
    return std::string("Imprillo ") + IMPRILLO_VERSION +
           ": renders the pages of PDF documents into image files.\n"
           "Built on the Folian PDF SDK.\n\n";
}

} // namespace imprillo

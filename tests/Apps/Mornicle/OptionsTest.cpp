// The option table, ReadOptions and the per-document value rules.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Apps/Mornicle/OptionRules.h"
#include "Apps/Mornicle/OptionTable.h"
#include "Apps/Mornicle/ReadOptions.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

// These tests follow command-line arguments through three stages: OptionTable parses them and
// writes values into the ConverterOptions it was built on, ReadOptions copies further values from
// the table into that record, and the rule functions then normalise or refuse single values.
// Messages stands in for the program's output: a test stores Sink and the object's address in the
// record, and All returns what was reported. The object therefore has to live as long as the
// record may report through it.
struct Messages {
    std::vector<std::pair<int, std::string>> list;
    // The callback's user pointer comes back as self. Null text is stored as an empty string,
    // because a std::string must not be built from a null pointer.
    static const char* Sink(int kind, const char* text, void* self)
    {
        static_cast<Messages*>(self)->list.emplace_back(kind, text ? text : "");
        return nullptr;
    }
    // Joins the messages of one kind in order of arrival and adds no separator, so the newlines in
    // the expected strings come from the messages themselves.
    std::string All(int kind) const
    {
        std::string s;
        for (const auto& [k, t] : list)
            if (k == kind)
                s += t;
        return s;
    }
};

// Puts a program name in front, as argv[0], so callers list only the real arguments. The vector is
// taken by value, so the insertion stays local.
void Parse(OptionTable& table, std::vector<const char*> args)
{
    args.insert(args.begin(), "imprillo");
    table.Parse(static_cast<int>(args.size()), args.data());
}

TEST(OptionTableTest, HelpTextMatchesGoldenFile)
{
    ConverterOptions options;
    OptionTable table(options);
    // The comparison is byte for byte: any change to the help's wording, order or spacing needs
    // the same change in help.txt.
    EXPECT_EQ(vqz::test::ReadFileBytes(vqz::test::DataPath("Apps/Mornicle/help.txt")), table.HelpText());
}

TEST(OptionTableTest, DefaultsAreWrittenIntoTheRecord)
{
    ConverterOptions options;
    OptionTable table(options);
    Parse(table, {"in.pdf"});
    EXPECT_EQ("png", options.m_format);
    EXPECT_EQ(92, options.m_dpi);
    EXPECT_EQ("-", options.m_pages);
    EXPECT_EQ("crop", options.m_box);
    EXPECT_EQ("0", options.m_rotate);
    EXPECT_EQ(0, options.m_gamma);
    EXPECT_EQ(80, options.m_quality);
    EXPECT_EQ("pdfx", options.m_op);
    EXPECT_EQ(1, options.m_verbosity);
    EXPECT_EQ(-1, options.m_hres);
    EXPECT_EQ(-1, options.m_vres);
    // OutputNamingTest gives PageCounter the same -1: page 2 of several is then named doc_2, while
    // 3 digits give doc002.
    EXPECT_EQ(-1, options.m_digits);
    EXPECT_EQ((std::vector<std::string>{"in.pdf"}), table.Values()["file..."].as<std::vector<std::string>>());
}

TEST(OptionTableTest, ShortNamesPrefixesAndErrors)
{
    ConverterOptions options;
    OptionTable table(options);
    // Covers a separate value, a value attached to its short name (-d150), a shortened long name
    // (--sub for subfolders) and a value after an equals sign.
    Parse(table, {"-f", "jpg", "-d150", "--sub", "--verb=3", "a.pdf", "b"});
    EXPECT_EQ("jpg", options.m_format);
    EXPECT_EQ(150, options.m_dpi);
    EXPECT_TRUE(table.Has("subfolders"));
    EXPECT_EQ(3, options.m_verbosity);

    // Each failing parse gets its own record and table, so no values from an earlier parse can
    // affect it.
    ConverterOptions o2;
    OptionTable t2(o2);
    EXPECT_THROW(Parse(t2, {"--no-such-option"}), std::exception);
    ConverterOptions o3;
    OptionTable t3(o3);
    EXPECT_THROW(Parse(t3, {"--dpi", "many"}), std::exception);
    ConverterOptions o4;
    OptionTable t4(o4);
    EXPECT_THROW(Parse(t4, {"--format"}), std::exception);
}

TEST(ReadOptionsTest, CopiesAndEchoesWithoutShowingThePassword)
{
    ConverterOptions options;
    Messages messages;
    options.m_callback = &Messages::Sink;
    options.m_user_data = &messages;
    OptionTable table(options);
    // The order here differs from the table's on purpose: --pass is given second but echoed fifth.
    Parse(table, {"-o", "out", "--pass", "s3cret", "--prefix", "pre", "--extension", ".pdfx", "--gray",
                  "--noprompt", "--verb", "2", "x.pdf"});
    std::string output;
    table.EchoGiven(options);
    ReadOptions(output, table.Values(), options);

    EXPECT_EQ("out", output);
    EXPECT_EQ("s3cret", options.m_password);
    EXPECT_EQ("pre", options.m_prefix);
    EXPECT_EQ(".pdfx", options.m_extension);
    EXPECT_TRUE(options.m_gray);
    EXPECT_TRUE(options.m_noprompt);
    EXPECT_FALSE(options.m_mono);

    // Every option given, in the order of the table; none of the defaults.
    EXPECT_EQ("'output' parameter: out\n'prefix' parameter: pre\n'gray' parameter: true\n"
              "'noprompt' parameter: true\n'pass' parameter: ********\n'extension' parameter: .pdfx\n"
              "'verb' parameter: 2\n",
              messages.All(e_msg_info));
}

TEST(OptionRulesTest, FormatNames)
{
    const struct {
        const char* given;
        bool gray;
        // Empty when the name is refused; the given text must then stay in m_format unchanged, as
        // "Png" does although "PNG" is accepted.
        std::optional<OutputFormat> format;
        const char* normalised;
        const char* extension;
    } cases[] = {
        {"JPEG", false, OutputFormat::JPEG, "jpg", "jpg"},
        {"tiff", false, OutputFormat::TIFF, "tif", "tif"},
        {"BMP", false, OutputFormat::BMP, "bmp", "bmp"},
        {"raw", false, OutputFormat::RAW, "raw", "raw"},
        {"PNG", false, OutputFormat::PNG, "png", "png"},
        {"png8", false, OutputFormat::PNG8, "png8", "png"},
        {"png8", true, OutputFormat::PNG, "png", "png"},
        {"TIFF8", false, OutputFormat::TIFF8, "tif8", "tif"},
        {"Png", false, std::nullopt, "Png", nullptr},
        {"../x", false, std::nullopt, "../x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ConverterOptions options;
        options.m_format = c.given;
        options.m_gray = c.gray;
        const std::optional<OutputFormat> format = InterpretFormat(options);
        EXPECT_EQ(c.format, format);
        EXPECT_EQ(c.normalised, options.m_format);
        // A refused name has no format to dereference, and its row holds a null extension.
        if (format) {
            EXPECT_STREQ(c.extension, FormatExtension(*format));
        }
    }
}

TEST(OptionRulesTest, ValueRules)
{
    ConverterOptions options;
    Messages messages;
    options.m_callback = &Messages::Sink;
    options.m_user_data = &messages;

    // Quality is held to 10 to 100: 5 becomes 10 and 150 becomes 100, both returned and, as
    // checked below, stored back.
    options.m_quality = 5;
    EXPECT_EQ(10, ClampQuality(options));
    options.m_quality = 150;
    EXPECT_EQ(100, ClampQuality(options));
    EXPECT_EQ(100, options.m_quality);

    EXPECT_EQ(0, OverprintMode("off"));
    EXPECT_EQ(1, OverprintMode("on"));
    EXPECT_EQ(2, OverprintMode("pdfx"));
    EXPECT_FALSE(OverprintMode("PDFX"));

    // The result counts quarter turns: 270 / 90 = 3, while 45 is no whole quarter turn and is
    // refused.
    EXPECT_EQ(3, RotationOption("270"));
    EXPECT_FALSE(RotationOption("45"));
    EXPECT_EQ(4, BoxOption("art"));
    EXPECT_FALSE(BoxOption("page"));
    // The rules say nothing: a replaced value is named once per run.
    EXPECT_TRUE(messages.list.empty());

    messages.list.clear();
    // Even at verbosity 0 the error for a clip with three numbers instead of four must reach the
    // callback.
    options.m_verbosity = 0;
    options.m_clip = "1,2,3";
    EXPECT_FALSE(ClipOption(options));
    EXPECT_EQ("An illegal value was specified for 'clip' option: 1,2,3\n", messages.All(e_msg_error));

    options.m_dpi = 0.5;
    // A resolution of 0.5 is raised to 1, in the return value and in the record alike.
    EXPECT_EQ(1, RaiseDpi(options));
    EXPECT_EQ(1, options.m_dpi);
}

} // namespace
} // namespace imprillo

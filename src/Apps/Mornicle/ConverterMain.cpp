#include "Apps/Mornicle/ConverterMain.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include "Apps/Mornicle/InputWalk.h"
#include "Apps/Mornicle/OptionChecks.h"
#include "Apps/Mornicle/OptionTable.h"
#include "Apps/Mornicle/ReadOptions.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/Font/ConfigFile.h"
#include "PDF/Resource.h"

namespace imprillo {

namespace fs = std::filesystem;

namespace {

bool g_library_initialized = false;

// Colour-management engine kinds of the resources.
constexpr int kLittleCMS = 0;
constexpr int kNoColorManagement = 2;

// What failed, from an exception: the SDK's message or the text.
std::string Reason(const std::exception& e)
{
    const auto* sdk = dynamic_cast<const vqz::Common::Exception*>(&e);
    return sdk ? sdk->GetMessage() : std::string(e.what());
}

// A setting read from a file that cannot be used is left out: the run goes
// on without it, and says so.
void ApplySettingFile(const char* option, const std::string& path, const std::function<void()>& apply,
                      const char* used, ConverterOptions& options)
{
    try {
        apply();
    } catch (const std::exception& e) {
        options.Warning(MessageSubject{}, std::string("--") + option + " " + path + ": " + Reason(e) + " (" +
                                              used + " is used)");
    } catch (...) {
        options.Warning(MessageSubject{}, std::string("--") + option + " " + path + " cannot be used (" + used +
                                              " is used)");
    }
}

void ApplyConfiguration(const OptionTable& table, ConverterOptions& options, const std::string* exe_folder)
{
    if (table.Has("nocms")) {
        if (options.Verbose())
            options.Info("Colour management is off (--nocms).\n");
        // The option's purpose is to switch colour management off; selecting
        // the engine kind "none" does that.
        vqz::PDF::Resource::SetColorManagement(kNoColorManagement);
    }
    if (table.Has("icc_rgb"))
        ApplySettingFile(
            "icc_rgb", options.m_icc_rgb,
            [&] { vqz::Folian::SetDefaultDeviceRGBProfile(vqz::UString(options.m_icc_rgb)); },
            "the built-in RGB profile", options);
    if (table.Has("icc_cmyk"))
        ApplySettingFile(
            "icc_cmyk", options.m_icc_cmyk,
            [&] { vqz::Folian::SetDefaultDeviceCMYKProfile(vqz::UString(options.m_icc_cmyk)); },
            "the built-in CMYK profile", options);
    if (table.Has("config")) {
        ApplySettingFile(
            "config", options.m_config, [&] { vqz::Folian::LoadConfigFile(options.m_config); },
            "no font configuration", options);
    } else if (exe_folder) {
        const fs::path beside = fs::path(*exe_folder) / "config.xml";
        std::error_code ec;
        if (fs::exists(beside, ec)) {
            try {
                vqz::Folian::LoadConfigFile(beside.string());
            } catch (...) {
                // A default configuration that does not load is not an error.
            }
        }
    }
}

int Run(int argc, const char* const* argv, ConverterOptions& options, const std::string* exe_folder)
{
    options.m_output_folder = fs::current_path().string();

    OptionTable table(options);
    table.Parse(argc, argv);

    // Help and version need no SDK, so they do not pay for setting it up.
    if (argc == 1 || table.Has("help")) {
        options.Info(VersionText());
        options.Info(table.HelpText());
        return 0;
    }
    if (table.Has("version")) {
        options.Info(VersionText());
        return 0;
    }

    CheckVerbosity(options);
    table.EchoGiven(options);
    if (!InitializeLibrary(options))
        return e_result_init;

    ApplyConfiguration(table, options, exe_folder);

    // Options without a file to apply them to are a command-line error: a
    // value taken for a file name (the page list of "-a doc.pdf") is one way
    // to get there. Only a command line with no argument at all asks for
    // the help.
    if (!table.Has("file...")) {
        options.Error("No input files specified.");
        return e_result_usage;
    }

    std::string output_folder;
    ReadOptions(output_folder, table.Values(), options);

    // Wrong values are refused before any folder or file is created.
    if (const int refused = CheckOptions(options, table.Values()))
        return refused;

    const auto& names = table.Values()["file..."].as<std::vector<std::string>>();
    if (!ProcessInputs(output_folder, names, options))
        return e_result_output_file;
    return options.m_result;
}

} // namespace

int ConverterMain(int argc, const char* const* argv, ConverterOptions& options, const std::string* exe_folder)
{
    try {
        return Run(argc, argv, options, exe_folder);
    } catch (const std::exception& e) {
        options.Error(e.what());
    } catch (...) {
        options.Error("An unknown error encountered.");
    }
    return options.m_result != 0 ? options.m_result : 1;
}

bool InitializeLibrary(ConverterOptions& options)
{
    if (g_library_initialized)
        return true;
    g_library_initialized = true;
    try {
        vqz::Folian::Initialize();
        vqz::PDF::Resource::SetColorManagement(kLittleCMS);
        return true;
    } catch (const std::exception& e) {
        if (options.Verbose()) {
            options.Info("Initialization has failed.\n");
            const auto* sdk = dynamic_cast<const vqz::Common::Exception*>(&e);
            options.Error(sdk ? sdk->ToString() : std::string(e.what()));
        }
    } catch (...) {
        options.Info("Unknown Initialization failure. Contact veltrax support.\n");
    }
    return false;
}

std::string GetParentFolder(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

void ForwardErrorToCallback(const char* text, void* data)
{
    const auto* options = static_cast<const ConverterOptions*>(data);
    if (!options || !text)
        return;
    // The renderer marks its reports "Error: "; the page is still written,
    // so the report is a warning, and the mark is dropped.
    std::string message = text;
    static const std::string kMark = "Error: ";
    if (message.compare(0, kMark.size(), kMark) == 0)
        message.erase(0, kMark.size());
    // An SDK exception's full text is for verbosity 2; below, its message.
    static const std::string kHead = "Exception: \n\t Message: ";
    if (!options->VeryVerbose() && message.compare(0, kHead.size(), kHead) == 0) {
        message.erase(0, kHead.size());
        message.erase(message.find('\n') == std::string::npos ? message.size() : message.find('\n'));
    }
    options->Warning(message);
}

} // namespace imprillo

#include "Apps/Mornicle/ConverterMain.h"

#include <exception>
#include <vector>

#include <boost/filesystem.hpp>

#include "Apps/Mornicle/InputWalk.h"
#include "Apps/Mornicle/OptionRules.h"
#include "Apps/Mornicle/OptionTable.h"
#include "Apps/Mornicle/ReadOptions.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/Resource.h"

namespace imprillo {

namespace fs = boost::filesystem;

namespace {

bool g_library_initialized = false;

// Colour-management engine kinds of the resources.
constexpr int kLittleCMS = 0;
constexpr int kNoColorManagement = 2;

void ApplyProfile(const std::string& path, void (*install)(const vqz::UString&), const char* failure,
                  ConverterOptions& options)
{
    try {
        install(vqz::UString(path));
    } catch (...) {
        options.Info(failure);
    }
}

void ApplyConfiguration(const OptionTable& table, ConverterOptions& options, const std::string* exe_folder)
{
    if (table.Has("nocms")) {
        options.Info("\nUsing cms color management system");
        // The option's purpose is to switch colour management off; selecting
        // the engine kind "none" does that.
        vqz::PDF::Resource::SetColorManagement(kNoColorManagement);
    }
    if (table.Has("icc_rgb"))
        ApplyProfile(options.m_icc_rgb, &vqz::Folian::SetDefaultDeviceRGBProfile,
                     "\nFailed to set RGB profile. Default device RGB profile is not set.", options);
    if (table.Has("icc_cmyk"))
        ApplyProfile(options.m_icc_cmyk, &vqz::Folian::SetDefaultDeviceCMYKProfile,
                     "\nFailed to set CMYK profile. Default device CMYK profile is not set.", options);
    if (table.Has("config")) {
        try {
            vqz::Folian::LoadConfigFile(options.m_config);
        } catch (...) {
            options.Info("\nFailed to load Folian xml configuration file.");
        }
    } else if (exe_folder) {
        const fs::path beside = fs::path(*exe_folder) / "config.xml";
        boost::system::error_code ec;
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

    if (!InitializeLibrary(options))
        return e_result_init;

    ApplyConfiguration(table, options, exe_folder);

    if (!table.Has("file...")) {
        if (options.Verbose())
            options.Info("\nNo input files specified.\n");
        return options.m_result;
    }

    std::string output_folder;
    ReadOptions(output_folder, table.Values(), options);

    // An unknown format is refused before any folder or file is created.
    // The check is made on a copy: every document normalises the name itself.
    {
        const std::string given = options.m_format;
        if (!InterpretFormat(options)) {
            options.Error("An illegal value was specified for output image format: " + given + "\n");
            return e_result_usage;
        }
        options.m_format = given;
    }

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
    } catch (const AbortRun& abort) {
        return abort.code;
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
    if (const auto* options = static_cast<const ConverterOptions*>(data))
        options->Send(e_msg_error, text);
}

} // namespace imprillo

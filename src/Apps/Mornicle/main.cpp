// Entry point of the imprillo converter: builds the settings record with the
// console message sink, runs the main routine and shuts the SDK down. SIGINT
// and SIGTERM remove the image file being written before the run ends.
// Arguments arrive as UTF-8 on this platform and are used as they are.
#include <string>

#include "Apps/Mornicle/ConsoleMessageCallback.h"
#include "Apps/Mornicle/ConverterMain.h"
#include "Apps/Mornicle/ConverterOptions.h"
#include "Apps/Mornicle/StagedOutputFile.h"
#include "PDF/Folian.h"
#include "Platform/HugePageHeap.h"
#include "Platform/Platform.h"

int main(int argc, char** argv)
{
    // Documents with many objects and large pages fault far less on huge
    // pages (256 MiB of address space; memory is taken only when used).
    vqz::Platform::ReserveHugePageHeap(size_t{256} << 20);
    // An interrupted run leaves no half-written image behind.
    imprillo::InstallInterruptCleanup();
    const std::string exe_path = vqz::Platform::ExecutablePath();
    if (exe_path.empty())
        return 1;
    const std::string exe_folder = imprillo::GetParentFolder(exe_path);

    int result = 0;
    {
        imprillo::ConverterOptions options;
        options.m_callback = &imprillo::ConsoleMessageCallback;
        result = imprillo::ConverterMain(argc, argv, options, &exe_folder);
        vqz::Folian::Terminate();
    }
    return result;
}

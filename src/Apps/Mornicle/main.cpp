// Entry point of the imprillo converter: builds the settings record with the
// console message sink, runs the main routine and leaves. SIGINT, SIGTERM,
// SIGHUP and SIGQUIT remove the image file being written and restore the
// terminal before the run ends (see InterruptCleanup.h). Arguments are bytes
// on this platform and are used as they are.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Apps/Mornicle/ConsoleMessageCallback.h"
#include "Apps/Mornicle/ConverterMain.h"
#include "Apps/Mornicle/ConverterOptions.h"
#include "Apps/Mornicle/InterruptCleanup.h"
#include "Platform/HugePageHeap.h"
#include "Platform/Platform.h"

int main(int argc, char** argv)
{
    // Documents with many objects and large pages fault far less on huge
    // pages (256 MiB of address space; memory is taken only when used).
    vqz::Platform::ReserveHugePageHeap(size_t{256} << 20);
    // An interrupted run leaves no half-written image behind.
    imprillo::InstallInterruptCleanup();
    // A file-size limit (ulimit -f) makes the write that passes it fail,
    // like a full disk, instead of ending the run: the image being written
    // is removed and the error reported like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string exe_path = vqz::Platform::ExecutablePath();
    if (exe_path.empty())
        return 1;
    const std::string exe_folder = imprillo::GetParentFolder(exe_path);

    int result = 0;
    {
        imprillo::ConverterOptions options;
        options.m_callback = &imprillo::ConsoleMessageCallback;
        options.m_can_prompt = imprillo::ConsoleCanPrompt();
        result = imprillo::ConverterMain(argc, argv, options, &exe_folder);
    }
    // Everything with an effect outside the process is done by now: the
    // images are closed and renamed into place, and the documents, with their
    // temporary files, are closed. Shutting the SDK down and running the
    // destructors of static objects would only give memory back, at a cost
    // every run pays, so the process leaves once its messages are out.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(result);
}

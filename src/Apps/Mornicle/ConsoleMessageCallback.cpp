#include "Apps/Mornicle/ConsoleMessageCallback.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Apps/Mornicle/ConverterOptions.h"
#include "Apps/Mornicle/InterruptCleanup.h"

namespace imprillo {
namespace {

// Switches terminal echo off for its lifetime when standard input is a
// terminal; does nothing otherwise. The settings change at once (input
// typed ahead of the prompt is kept) and an interrupt puts them back.
class EchoOff {
public:
    EchoOff()
    {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            ArmTerminalRestore(STDIN_FILENO, m_saved);
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            m_active = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
            if (!m_active)
                DisarmTerminalRestore();
        }
    }
    ~EchoOff()
    {
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
            DisarmTerminalRestore();
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

// "Error: " or "Warning: " and the text on standard error, one line.
void Problem(const char* mark, const char* text)
{
    std::cout.flush();
    const std::string message = text ? text : "";
    std::cerr << mark << message;
    if (message.empty() || message.back() != '\n')
        std::cerr << '\n';
    std::cerr.flush();
}

// Where a prompt is shown: the controlling terminal, else standard error.
class PromptOutput {
public:
    PromptOutput() : m_fd(open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC)) {}
    ~PromptOutput()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    PromptOutput(const PromptOutput&) = delete;
    PromptOutput& operator=(const PromptOutput&) = delete;

    void Show(const std::string& text) const
    {
        if (m_fd < 0) {
            std::cerr << text;
            std::cerr.flush();
            return;
        }
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(m_fd, text.data() + done, text.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

private:
    int m_fd;
};

const char* ReadOneLine(const char* prompt)
{
    static std::string line;
    WipeString(line);
    // Progress printed so far comes before the prompt.
    std::cout.flush();
    const PromptOutput output;
    output.Show(prompt ? prompt : "");
    bool read = false;
    {
        EchoOff echo_off;
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    // A terminal without echo does not show the line's end: the prompt's
    // line is ended here, so the next message starts a line.
    output.Show("\n");
    if (!read)
        return nullptr;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.c_str();
}

} // namespace

const char* ConsoleMessageCallback(int kind, const char* text, void* /*user_data*/)
{
    switch (kind) {
    case e_msg_error:
        Problem("Error: ", text);
        return nullptr;
    case e_msg_warning:
        Problem("Warning: ", text);
        return nullptr;
    case e_msg_info:
        std::cout << (text ? text : "");
        return nullptr;
    case e_msg_read_line:
        return ReadOneLine(text);
    default:
        return nullptr;
    }
}

bool ConsoleCanPrompt()
{
    return isatty(STDIN_FILENO) == 1;
}

} // namespace imprillo

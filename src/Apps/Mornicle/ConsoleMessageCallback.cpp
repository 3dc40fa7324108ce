#include "Apps/Mornicle/ConsoleMessageCallback.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Apps/Mornicle/ConverterOptions.h"

namespace imprillo {
namespace {

// Switches terminal echo off for its lifetime when standard input is a
// terminal; does nothing otherwise.
class EchoOff {
public:
    EchoOff()
    {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

const char* ReadOneLine()
{
    static std::string line;
    WipeString(line);
    std::cout.flush();
    bool read = false;
    {
        EchoOff echo_off;
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    // Neither a terminal without echo nor a pipe shows the line's end: the
    // prompt's line is ended here, so the next message starts a line.
    std::cout << std::endl;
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
    case e_msg_error: {
        // Every error ends its line, once: texts that carry their own end
        // of line get no second one.
        const std::string message = text ? text : "";
        std::cout << "Error: " << message;
        if (message.empty() || message.back() != '\n')
            std::cout << '\n';
        std::cout.flush();
        return nullptr;
    }
    case e_msg_info:
        std::cout << (text ? text : "");
        return nullptr;
    case e_msg_read_line:
        return ReadOneLine();
    default:
        return nullptr;
    }
}

} // namespace imprillo

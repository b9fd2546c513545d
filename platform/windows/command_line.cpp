#include "platform/windows/command_line.h"

#include "common/windows/wide_text.h"

using common::wideText;

namespace {

// An argument after the first, as the splitting rules read it back: inside quotes, backslashes are
// literal unless a quote follows them; 2n backslashes and a quote give n backslashes and end (or
// start) the quoted part, 2n+1 backslashes and a quote give n backslashes and a literal quote.
void appendArgument(std::wstring& line, const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote must not be taken as escaped by the backslashes before it.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::optional<std::wstring> windowsCommandLine(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    // The first argument is read up to the next quote, backslashes and all, so it is only ever quoted.
    const std::wstring program = wideText(arguments.front());
    if (program.empty() || program.find(L'"') != std::wstring::npos)
        return std::nullopt;
    std::wstring line = L'"' + program + L'"';
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        line += L' ';
        appendArgument(line, wideText(arguments[i]));
    }
    return line;
}

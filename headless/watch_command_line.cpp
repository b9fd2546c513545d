/*
 * Turns the program's arguments into a WatchCommandLine in two passes. The first pass only asks
 * whether any argument is one of this parser's options. When none is, the default result (the
 * window action) comes back untouched. Otherwise the second pass reads every argument in turn: it
 * sets flags, takes the folder, and stops at the first misuse with an invalid result. After the
 * loop, help beats version, and version beats watch.
 */
#include "headless/watch_command_line.h"

namespace {

bool isOurOption(const std::string& argument)
{
    return argument == "--watch" || argument.starts_with("--watch=") || argument == "--json" ||
           argument == "--into-folders" || argument == "--help" || argument == "-h" || argument == "--version";
}

WatchCommandLine invalid(std::string error)
{
    WatchCommandLine line;
    line.action = WatchCommandLine::Action::invalid;
    line.error = std::move(error);
    return line;
}

}  // namespace

WatchCommandLine parseWatchCommandLine(const std::vector<std::string>& arguments)
{
    // A single recognised option makes every other argument answer to this parser, so "-platform x
    // --json" is invalid because "-platform" is unknown here.
    bool ours = false;
    for (const std::string& argument : arguments)
        ours = ours || isOurOption(argument);
    // Everything else (Qt's -platform, -style, …) stays the window's, as it always was.
    if (!ours)
        return {};

    WatchCommandLine line;
    bool watch = false;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--json") {
            line.json = true;
        } else if (argument == "--into-folders") {
            line.intoOwnFolders = true;
        } else if (argument == "--watch" || argument.starts_with("--watch=")) {
            // A second --watch, in either spelling, is refused rather than replacing the folder
            // already taken.
            if (watch)
                return invalid("--watch 只能给一次");
            watch = true;
            if (argument != "--watch") {
                // "--watch=/srv/in" gives folder "/srv/in"; "--watch=" gives an empty folder,
                // which this parser lets through.
                line.folder = argument.substr(std::string("--watch=").size());
            } else if (i + 1 < arguments.size()) {
                line.folder = arguments[++i];  // taken as it is, even when it begins with "-"
            } else {
                return invalid("--watch 后面缺少文件夹");
            }
        } else {
            return invalid("不认识的参数：" + argument);
        }
    }
    // --help and --version answer whatever else is there, as most programs do.
    if (help) {
        line.action = WatchCommandLine::Action::help;
        return line;
    }
    if (version) {
        line.action = WatchCommandLine::Action::version;
        return line;
    }
    // Only --json or --into-folders were given, with no folder for them to apply to.
    if (!watch)
        return invalid("--json 和 --into-folders 只能和 --watch 一起用");
    line.action = WatchCommandLine::Action::watch;
    return line;
}

std::string watchHelpText()
{
    return "用法：\n"
           "  autoextract                       打开窗口\n"
           "  autoextract --watch 文件夹 [--json] [--into-folders]\n"
           "                                    不开窗口，监视文件夹并自动解压\n"
           "  autoextract --help                显示本说明\n"
           "  autoextract --version             显示版本\n"
           "\n"
           "--watch 和窗口做的一样：每秒检查一次文件夹，解压其中的压缩包并移入“解压包存放处”，\n"
           "密码从记住的密码列表中按顺序尝试。不会询问密码：打不开的加密压缩包留在文件夹中，只报告一次。\n"
           "每个压缩包开始和结束时各输出一行，较大的压缩包每隔几秒输出一次进度；\n"
           "--json 改为每行一个 JSON 对象（time、event、archive、result、reason、filed_as 等）。\n"
           "--into-folders 与窗口的“解压到同名文件夹”相同：顶层不止一项的压缩包解压到以它命名的文件夹中。\n"
           "收到 SIGTERM 或 SIGINT 时停止正在进行的解压（不留下解压了一半的文件），删除工具文件夹后退出。\n"
           "\n"
           "退出代码：0 正常结束；2 参数有误；3 文件夹不存在或不允许监视；\n"
           "4 另一个自动解压程序正在监视这个文件夹；5 无法安装解压程序。\n";
}
